// The test addon's extra surface: scripting the in-memory registry and failures from JavaScript.
#pragma once

#include <napi.h>

// An object with addDevice, terminateDevice, setFault, outstandingObjects, armedNotifications,
// waitForArmedNotifications, failNextThreadStart, addDevicesAtTeardown and reset.
Napi::Object makeControlSurface(Napi::Env env);
