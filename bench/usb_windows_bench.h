// What the Windows USB benchmark's sender and its bare listener agree on: the listener's window
// class, and times as QueryPerformanceCounter in nanoseconds (as Node.js's process.hrtime gives
// them).
#pragma once

#include <windows.h>

namespace qv::bench {

constexpr wchar_t kListenerClass[] = L"QvBenchUsbListener";

inline unsigned long long nowNs() {
  static const double scale = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1e9 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<unsigned long long>(static_cast<double>(counter.QuadPart) * scale);
}

}  // namespace qv::bench
