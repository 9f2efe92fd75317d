#include "monitor.h"

#include "delivery_js.h"
#include "monitor_thread.h"

namespace {
std::mutex lifecycleLock;
}

void startMonitor(Napi::Env env, Napi::Function callback) {
  openDelivery(env, callback);
  if (launchMonitorThread()) return;
  closeDelivery();
  Napi::Error::New(env, "qv-usb: failed to start USB monitor thread").ThrowAsJavaScriptException();
}

void stopMonitor() {
  if (!haltMonitorThread()) return;
  // Only after the join: no event can be emitted on a closed handle.
  closeDelivery();
  resetMonitorHandshake();
}

bool monitorRunning() {
  return monitorState.running.load();
}

std::unique_lock<std::mutex> lockMonitorLifecycle() {
  return std::unique_lock<std::mutex>(lifecycleLock);
}
