#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "delivery_js.h"

namespace {

void runQueuedCall(Napi::Env env, Napi::Function callback, void* /*context*/, DeviceEvent* event) {
  deliverToJs(env, callback, event);
}

// Our own call-JS function instead of the wrapper's default, so that calls the host drops at
// environment teardown (no env, no callback) still free their event.
using DeliveryHandle = Napi::TypedThreadSafeFunction<void, DeviceEvent, runQueuedCall>;

constexpr char kResourceName[] = "qv_usb_tsfn";

// Written only on the JavaScript thread, before the monitor thread starts or after it has been
// joined; the monitor thread only reads it in between.
DeliveryHandle tsfn;
std::atomic<bool> deliveryActive{false};

}  // namespace

void openDelivery(Napi::Env env, Napi::Function callback) {
  const std::string resourceName(kResourceName, sizeof kResourceName - 1);
  tsfn = DeliveryHandle::New(env, callback, resourceName, 0, 1);
  deliveryActive.exchange(true);
}

void closeDelivery() {
  if (!deliveryActive.exchange(false)) return;
  tsfn.Release();
  tsfn = DeliveryHandle();
}

void emitDeviceEvent(const char* kind, std::string&& name, std::string&& manufacturer) {
  if (!deliveryActive.load()) return;
  // Nothing on the monitor thread may throw across the platform's callbacks: out of memory, the
  // event is dropped like one the handle refuses.
  std::unique_ptr<DeviceEvent> event(new (std::nothrow) DeviceEvent);
  if (!event) return;
  event->kind = kind;
  event->name = std::move(name);
  event->manufacturer = std::move(manufacturer);
  if (tsfn.BlockingCall(event.get()) == napi_ok) event.release();
}

void deliverToJs(Napi::Env env, Napi::Function callback, DeviceEvent* event) {
  std::unique_ptr<DeviceEvent> owned(event);
  if (env == nullptr || callback.IsEmpty()) return;
  try {
    Napi::Object change = Napi::Object::New(env);
    change.Set("event", Napi::String::New(env, owned->kind.data(), owned->kind.size()));
    change.Set("deviceName", Napi::String::New(env, owned->name.data(), owned->name.size()));
    change.Set("manufacturer",
               Napi::String::New(env, owned->manufacturer.data(), owned->manufacturer.size()));
    callback.Call(env.Undefined(), {change});
  } catch (...) {
    // A failed call or the callback's own exception: this event is lost, the next one is not.
  }
}
