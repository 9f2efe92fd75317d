#include "recorded_events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "delivery.h"

namespace {

std::mutex mutex;
std::condition_variable recorded;
std::vector<RecordedEvent> events;
std::vector<std::thread::id> threads;

}  // namespace

void emitDeviceEvent(const char* kind, std::string&& name, std::string&& manufacturer) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back({kind, std::move(name), std::move(manufacturer)});
    threads.push_back(std::this_thread::get_id());
  }
  recorded.notify_all();
}

std::vector<RecordedEvent> recordedEvents() {
  std::lock_guard<std::mutex> lock(mutex);
  return events;
}

std::vector<std::thread::id> recordingThreads() {
  std::lock_guard<std::mutex> lock(mutex);
  return threads;
}

void clearRecordedEvents() {
  std::lock_guard<std::mutex> lock(mutex);
  events.clear();
  threads.clear();
}

bool waitForRecordedEvents(size_t count) {
  std::unique_lock<std::mutex> lock(mutex);
  return recorded.wait_for(lock, std::chrono::seconds(20), [&] { return events.size() >= count; });
}
