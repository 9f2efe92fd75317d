// Starting and stopping the one USB monitor of the process from JavaScript: the monitor thread
// together with the delivery handle that carries its events to the callback.
#pragma once

#include <mutex>

#include <napi.h>

// Precondition: the monitor is not running and `callback` is a function. On failure a JavaScript
// exception is pending (or a Napi::Error is thrown) and the monitor stays stopped.
void startMonitor(Napi::Env env, Napi::Function callback);

// Safe in any state. Blocks until the monitor thread has finished its set-up and been joined;
// events it queued before that may still reach the callback afterwards.
void stopMonitor();

// Whether the monitor is started (also after a set-up failure, until stop).
bool monitorRunning();

// Serialises start, stop and the clean-up hook across environments on different threads. Never
// held by the monitor thread, which never waits for JavaScript, so holding it across the join is
// safe; not held while the JavaScript callback runs, so stop from inside it does not deadlock.
std::unique_lock<std::mutex> lockMonitorLifecycle();
