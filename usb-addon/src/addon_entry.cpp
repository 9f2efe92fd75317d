#include "addon_entry.h"

#include "monitor.h"

namespace {

Napi::Value start(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto lifecycle = lockMonitorLifecycle();
  // The first callback keeps the events; a running monitor does not look at the argument.
  if (monitorRunning()) return env.Undefined();
  if (info.Length() < 1 || !info[0].IsFunction()) {
    Napi::TypeError::New(env, "start(callback) requires a function").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  startMonitor(env, info[0].As<Napi::Function>());
  return env.Undefined();
}

Napi::Value stop(const Napi::CallbackInfo& info) {
  auto lifecycle = lockMonitorLifecycle();
  stopMonitor();
  return info.Env().Undefined();
}

Napi::Value isRunning(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), monitorRunning());
}

// A monitor started from an environment must not outlive it, whichever environment started it.
void stopOnEnvironmentCleanup(void* /*unused*/) {
  auto lifecycle = lockMonitorLifecycle();
  stopMonitor();
}

}  // namespace

Napi::Object registerUsbAddon(Napi::Env env, Napi::Object exports) {
  exports.Set("start", Napi::Function::New<start>(env));
  exports.Set("stop", Napi::Function::New<stop>(env));
  exports.Set("isRunning", Napi::Function::New<isRunning>(env));
  // A failed registration only means the monitor is not stopped at teardown; loading goes on.
  // The argument is unused, but each load needs its own: the host aborts the process when one
  // environment registers the same hook with the same argument twice (the addon loaded twice).
  napi_add_env_cleanup_hook(env, stopOnEnvironmentCleanup, static_cast<napi_env>(env));
  return exports;
}
