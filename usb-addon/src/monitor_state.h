// The process-wide state of the one USB monitor, shared by every JavaScript environment that loads
// the addon. The delivery handle and its flag, the rest of the shared state, live in delivery.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../platform/platform.h"

struct MonitorState {
  // What isRunning reports; touched only by JavaScript threads.
  std::atomic<bool> running{false};
  // Guards ready and monitorRunLoop, the handshake between stop and the monitor thread.
  std::mutex lock;
  std::condition_variable readyCondition;
  bool ready = false;
  CFRunLoopRef monitorRunLoop = nullptr;
  // Set once the thread exists, cleared after the join. A plain pointer: a monitor still running
  // at process exit is neither joined nor destroyed (std::thread would terminate the process).
  std::thread* monitorThread = nullptr;
};

// Never destroyed. A process that ends through process.exit() or an uncaught exception runs its
// exit handlers without the environment clean-up that stops the monitor, and the monitor thread
// goes on using this state until the process is gone.
extern MonitorState& monitorState;
