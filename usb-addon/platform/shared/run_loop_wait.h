// How a run loop's thread sleeps and is woken: the one part of the run loop that each system does
// its own way (poll on Linux, the thread's message queue on Windows). The rest of the run loop
// (blocks, sources, signals, stopping) is shared and calls only these.
#pragma once

#include <vector>

namespace qv::runloop {

struct Waiter;

// Created and destroyed on the loop's own thread.
Waiter* createWaiter();
void destroyWaiter(Waiter* waiter);

// Makes a sleeping waitForEvents return, or the next one return at once. Any thread.
void wakeWaiter(Waiter* waiter);

// On the loop's thread: sleeps until a wake-up or until one of `descriptors` is readable (sleeps
// not at all when `sleep` is false), and marks in `readable` which descriptors are. Systems whose
// sources have no descriptors leave `readable` all false.
void waitForEvents(Waiter* waiter, const std::vector<int>& descriptors, bool sleep,
                   std::vector<bool>& readable);

}  // namespace qv::runloop
