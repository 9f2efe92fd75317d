// The operating-system operations the USB monitor calls: the registry, service notifications,
// strings and run loops. On macOS they are IOKit and CoreFoundation themselves; elsewhere our own
// declarations of the same operations (shared/), over a registry model that a backend fills: the
// libudev one (linux/) for real devices, or the in-memory registry of the tests.
#pragma once

#if defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#else
#include "shared/core_foundation.h"
#include "shared/iokit.h"
#endif

// Schedules, on the given run loop in its default mode, a block that stops the run loop it runs
// on, and wakes that loop. A stop scheduled before the loop runs takes effect as soon as it runs.
// macOS blocks have no C++ form, so each system implements this in a file of its own.
void scheduleRunLoopStop(CFRunLoopRef loop);
