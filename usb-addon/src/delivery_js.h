// The JavaScript thread's side of event delivery: the thread-safe function made from the callback
// given to start, and the call that turns each queued DeviceEvent into a plain object for it.
#pragma once

#include <napi.h>

#include "delivery.h"

// Creates the delivery handle for `callback`. Throws the Napi::Error of a failed Node-API call, in
// which case no handle exists afterwards.
void openDelivery(Napi::Env env, Napi::Function callback);

// Gives the JavaScript side's thread count back, so the host finalises the handle once the calls
// still queued have run. Does nothing when no handle is open.
void closeDelivery();

// Runs on the JavaScript thread for each queued event and frees it, whatever happens. `env` and
// `callback` are empty when the host drops queued calls at environment teardown; the event is
// then only freed.
void deliverToJs(Napi::Env env, Napi::Function callback, DeviceEvent* event);
