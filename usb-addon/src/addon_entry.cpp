#include "addon_entry.h"

#include "monitor.h"

namespace {

// The environment whose start() runs the monitor: its teardown, and no other, ends the monitor.
// Guarded by the lifecycle lock.
napi_env startedBy = nullptr;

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
  if (monitorRunning()) startedBy = env;
  return env.Undefined();
}

Napi::Value stop(const Napi::CallbackInfo& info) {
  auto lifecycle = lockMonitorLifecycle();
  stopMonitor();
  startedBy = nullptr;
  return info.Env().Undefined();
}

Napi::Value isRunning(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), monitorRunning());
}

// A monitor must not outlive the environment whose callback it calls. Another environment that
// only loaded the addon leaves it running: stopping it would silently cut off the one that
// started it.
void stopOnEnvironmentCleanup(void* environment) {
  auto lifecycle = lockMonitorLifecycle();
  if (startedBy != static_cast<napi_env>(environment)) return;
  stopMonitor();
  startedBy = nullptr;
}

}  // namespace

Napi::Object registerUsbAddon(Napi::Env env, Napi::Object exports) {
  exports.Set("start", Napi::Function::New<start>(env));
  exports.Set("stop", Napi::Function::New<stop>(env));
  exports.Set("isRunning", Napi::Function::New<isRunning>(env));
  // A failed registration only means the monitor is not stopped at teardown; loading goes on.
  // The argument tells the hook which load's environment ends. Each load has an environment of
  // its own, so each registration differs: the host aborts the process when one environment
  // registers the same hook with the same argument twice (the addon loaded twice).
  napi_add_env_cleanup_hook(env, stopOnEnvironmentCleanup, static_cast<napi_env>(env));
  return exports;
}
