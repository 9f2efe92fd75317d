// The unit tests' own emitDeviceEvent: it records every call instead of queueing it for
// JavaScript.
#pragma once

#include <ostream>
#include <string>
#include <thread>
#include <vector>

struct RecordedEvent {
  std::string kind;
  std::string name;
  std::string manufacturer;
  bool operator==(const RecordedEvent& other) const {
    return kind == other.kind && name == other.name && manufacturer == other.manufacturer;
  }
};

inline std::ostream& operator<<(std::ostream& out, const RecordedEvent& e) {
  return out << e.kind << "(\"" << e.name << "\", \"" << e.manufacturer << "\")";
}

// Every call since the last clear, in order, and the threads they came from.
std::vector<RecordedEvent> recordedEvents();
std::vector<std::thread::id> recordingThreads();
void clearRecordedEvents();
// Waits until at least `count` events are recorded; false if the deadline passed first.
bool waitForRecordedEvents(size_t count);
