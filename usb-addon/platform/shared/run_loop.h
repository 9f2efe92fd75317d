// Our run loop: one per thread, sleeping in poll() on an eventfd (for wake-ups) and on the
// descriptors of its sources, without periodic wake-ups. Blocks may be queued from any thread and
// run on the loop's own thread in the default mode; sources fire when their descriptor is readable
// or when another thread signals them.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "cf_object.h"

namespace qv::runloop {

// A source whose `perform` runs on the thread of each run loop that holds it, when `fd` (-1:
// none) is readable or after signalSource. Owned by whoever created it (never handed out to be
// released with CFRelease); destroySource detaches it from every loop.
CFRunLoopSourceRef createSource(int fd, std::function<void()> perform);
void destroySource(CFRunLoopSourceRef source);

// Makes the source fire once on every loop that holds it, waking them. Any thread. The calling
// thread's own loop is not woken: it is not asleep, and it looks for signals before it sleeps.
void signalSource(CFRunLoopSourceRef source);

// Takes back a signal that has not made the source fire yet, for a source that has just done
// what the signal asked for. Any thread.
void withdrawSignal(CFRunLoopSourceRef source);

}  // namespace qv::runloop
