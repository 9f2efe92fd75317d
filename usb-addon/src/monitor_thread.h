// The monitor thread and the handshake that starts and stops it. Free of Node-API, so it can be
// driven directly by native tests; monitor.h adds the delivery handle around it.
#pragma once

#include <thread>

#include "monitor_state.h"

// Body of the monitor thread: registers the USB notifications, records the devices already
// present without reporting them, publishes ready, then runs its run loop until stopped.
void monitorThreadMain();

// Creates the thread that runs monitorThreadMain. The product returns std::thread(monitorThread-
// Main); the test addon can make it fail. Throws whatever thread creation throws.
std::thread spawnMonitorThread();

// Resets the handshake, sets running and creates the monitor thread. Returns false, with running
// cleared again, when the thread could not be created.
bool launchMonitorThread();

// Clears running; if it was set, waits for the thread's set-up, stops its run loop and joins it.
// Returns whether the monitor was running. The caller then closes delivery and calls
// resetMonitorHandshake.
bool haltMonitorThread();

void resetMonitorHandshake();
