// A thread of its own for the requests that go to devices (the manufacturer string read through
// the hub), so that the monitor thread, which answers the system's notifications, never waits on
// a device. Requests are answered in the order given, each bounded in time; stopping cancels the
// one in flight and drops the rest.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device_queries.h"

namespace qv::windows {

class HubReader {
 public:
  // `answered` runs on the reader's thread after each answer.
  explicit HubReader(std::function<void()> answered);
  // Stops: returns within the bound of one request whatever a device does.
  ~HubReader();
  HubReader(const HubReader&) = delete;
  HubReader& operator=(const HubReader&) = delete;

  // Queues a request; the ticket fetches its answer.
  uint64_t submit(HubRequest request);
  // The answer once it is there ("" for none), taken out; none while it is still to come.
  std::optional<std::u16string> take(uint64_t ticket);
  // Waits until every request submitted so far is answered, or until `deadline` (GetTickCount64).
  bool waitAnswered(ULONGLONG deadline);

 private:
  void run();

  std::function<void()> answered_;
  HANDLE stop_;  // manual-reset: cancels the request in flight
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<uint64_t, HubRequest>> queue_;
  std::map<uint64_t, std::u16string> answers_;
  uint64_t nextTicket_ = 1;
  uint64_t inFlight_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qv::windows
