#include "monitor_thread.h"

#include <memory>

#include "device_cache.h"

MonitorState& monitorState = *new MonitorState;

namespace {

constexpr const char* kUsbDeviceClass = "IOUSBDevice";

void publishReady(CFRunLoopRef runLoop) {
  {
    std::lock_guard<std::mutex> guard(monitorState.lock);
    monitorState.monitorRunLoop = runLoop;
    monitorState.ready = true;
  }
  monitorState.readyCondition.notify_all();
}

// Registers both notifications on `port`. Both registrations are always attempted; each consumes
// its dictionary. False when any step failed; iterators that were filled in stay for clean-up.
bool registerNotifications(IONotificationPortRef port, io_iterator_t& added,
                           io_iterator_t& removed) {
  CFMutableDictionaryRef addedMatching = IOServiceMatching(kUsbDeviceClass);
  CFMutableDictionaryRef removedMatching = IOServiceMatching(kUsbDeviceClass);
  if (addedMatching == nullptr || removedMatching == nullptr) {
    if (addedMatching != nullptr) CFRelease(addedMatching);
    if (removedMatching != nullptr) CFRelease(removedMatching);
    return false;
  }
  const kern_return_t addedResult = IOServiceAddMatchingNotification(
      port, kIOFirstMatchNotification, addedMatching, deviceAddedCallback, nullptr, &added);
  const kern_return_t removedResult = IOServiceAddMatchingNotification(
      port, kIOTerminatedNotification, removedMatching, deviceRemovedCallback, nullptr, &removed);
  return addedResult == kIOReturnSuccess && removedResult == kIOReturnSuccess;
}

}  // namespace

void monitorThreadMain() {
  io_iterator_t added = 0;
  io_iterator_t removed = 0;
  IONotificationPortRef port = IONotificationPortCreate(kIOMainPortDefault);
  if (port != nullptr && registerNotifications(port, added, removed)) {
    CFRunLoopRef runLoop = CFRunLoopGetCurrent();
    CFRunLoopSourceRef source = IONotificationPortGetRunLoopSource(port);
    if (source != nullptr) CFRunLoopAddSource(runLoop, source, kCFRunLoopDefaultMode);
    // Devices already present are recorded, not reported; the iterators must be drained so that
    // their notifications fire for later changes.
    handleAdded(added, false);
    handleRemoved(removed, false);
    publishReady(runLoop);
    CFRunLoopRun();
    if (source != nullptr) CFRunLoopRemoveSource(runLoop, source, kCFRunLoopDefaultMode);
  } else {
    // Set-up failed: stop finds ready without a run loop and only joins.
    publishReady(nullptr);
  }
  if (added != 0) IOObjectRelease(added);
  if (removed != 0) IOObjectRelease(removed);
  if (port != nullptr) IONotificationPortDestroy(port);
  clearDeviceCache();
  std::lock_guard<std::mutex> guard(monitorState.lock);
  monitorState.monitorRunLoop = nullptr;
}

bool launchMonitorThread() {
  {
    std::lock_guard<std::mutex> guard(monitorState.lock);
    monitorState.ready = false;
    monitorState.monitorRunLoop = nullptr;
  }
  monitorState.running.store(true);
  try {
    // The handle's storage first: once the thread exists nothing may throw any more, or the
    // joinable std::thread would be destroyed.
    auto handle = std::make_unique<std::thread>();
    *handle = spawnMonitorThread();
    monitorState.monitorThread = handle.release();
    return true;
  } catch (...) {
    // Refused by the system or out of memory: the cause does not matter to the caller.
    monitorState.running.store(false);
    return false;
  }
}

bool haltMonitorThread() {
  if (!monitorState.running.exchange(false)) return false;
  {
    std::unique_lock<std::mutex> guard(monitorState.lock);
    monitorState.readyCondition.wait(guard, [] { return monitorState.ready; });
    // Scheduled under the lock, so the thread cannot finish and drop its run loop meanwhile; a
    // stop queued before the loop runs is taken up as soon as it does.
    if (monitorState.monitorRunLoop != nullptr) scheduleRunLoopStop(monitorState.monitorRunLoop);
  }
  if (monitorState.monitorThread != nullptr) {
    if (monitorState.monitorThread->joinable()) monitorState.monitorThread->join();
    delete monitorState.monitorThread;
    monitorState.monitorThread = nullptr;
  }
  return true;
}

void resetMonitorHandshake() {
  std::lock_guard<std::mutex> guard(monitorState.lock);
  monitorState.ready = false;
  monitorState.monitorRunLoop = nullptr;
}
