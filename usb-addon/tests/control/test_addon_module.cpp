// The test addon: the product's start, stop and isRunning over the in-memory registry, plus a
// non-enumerable `control` property, so the enumerable exports look exactly like the product's.
#include "../../src/addon_entry.h"
#include "control_surface.h"

namespace {
Napi::Object registerTestAddon(Napi::Env env, Napi::Object exports) {
  registerUsbAddon(env, exports);
  exports.DefineProperty(
      Napi::PropertyDescriptor::Value("control", makeControlSurface(env), napi_default));
  return exports;
}
}  // namespace

NODE_API_MODULE(qv_usb_test, registerTestAddon)
