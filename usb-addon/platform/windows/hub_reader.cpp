#include "hub_reader.h"

#include <utility>

namespace qv::windows {

HubReader::HubReader(std::function<void()> answered)
    : answered_(std::move(answered)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_ = std::thread([this] { run(); });
}

HubReader::~HubReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  if (stop_ != nullptr) SetEvent(stop_);
  changed_.notify_all();
  thread_.join();
  if (stop_ != nullptr) CloseHandle(stop_);
}

uint64_t HubReader::submit(HubRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  queue_.emplace_back(ticket, std::move(request));
  changed_.notify_all();
  return ticket;
}

std::optional<std::u16string> HubReader::take(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto answer = answers_.find(ticket);
  if (answer == answers_.end()) return std::nullopt;
  std::u16string text = std::move(answer->second);
  answers_.erase(answer);
  return text;
}

bool HubReader::waitAnswered(ULONGLONG deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty() && inFlight_ == 0) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(deadline - now));
  }
}

void HubReader::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    auto [ticket, request] = std::move(queue_.front());
    queue_.pop_front();
    inFlight_ = ticket;
    lock.unlock();
    // Without a stop event the requests are still bounded, only not cancelled early.
    std::u16string text = readManufacturerString(request, stop_);
    lock.lock();
    inFlight_ = 0;
    if (stopping_) return;
    answers_[ticket] = std::move(text);
    changed_.notify_all();
    lock.unlock();
    answered_();
    lock.lock();
  }
}

}  // namespace qv::windows
