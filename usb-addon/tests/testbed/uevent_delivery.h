// Delivery of the testbed's uevents to the processes listening in it. umockdev sends each uevent
// to every listener socket in the testbed directory and aborts the whole process when one of them
// is more than a socket queue behind (EAGAIN), has closed its socket (ECONNREFUSED) or is gone
// (ENOENT). This file takes over the two calls of that sending (connect and sendmsg on a listener
// socket, interposed for the whole process): it waits for room at a lagging listener, skips one
// that is gone, and can write the uevent in the kernel's own format instead of libudev's.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace qv::testbed {

enum class UeventFormat {
  Udev,    // as umockdev writes it: libudev's header, then the properties (udev's announcements)
  Kernel,  // "ACTION@DEVPATH", then the properties, as the kernel's own netlink messages are
};

void setUeventFormat(UeventFormat format);

// While off, uevents reach nobody: a device is set up without being announced.
void setAnnouncing(bool on);

// How long to wait for room at a listener that does not read; after that the uevent is dropped
// for that listener alone, as the kernel drops a message for a receiver whose buffer is full.
void setPatience(std::chrono::milliseconds patience);

// Called (on the sending thread) each time a send starts waiting for room; for tests.
void setWaitObserver(std::function<void()> observer);

// CLOCK_MONOTONIC in nanoseconds at the first send of a uevent to a live listener since the last
// call, or 0 when there was none; starts afresh. For latency figures that begin where the
// listeners' sockets are written.
long long takeFirstSendTime();

struct DeliveryCounts {
  size_t delivered = 0;
  size_t dropped = 0;  // no room within the patience
  size_t gone = 0;     // listener closed or removed
  size_t muted = 0;    // not sent while announcing was off
};
DeliveryCounts deliveryCounts();

}  // namespace qv::testbed
