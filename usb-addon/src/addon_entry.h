// What JavaScript sees of the addon: start, stop and isRunning on the exports object, and the
// environment clean-up hook that stops the monitor when its environment goes away.
#pragma once

#include <napi.h>

// Sets start, stop and isRunning on `exports`, in that order, then registers the clean-up hook.
// Throws the Napi::Error of a failed Node-API call, which makes loading the module fail.
Napi::Object registerUsbAddon(Napi::Env env, Napi::Object exports);
