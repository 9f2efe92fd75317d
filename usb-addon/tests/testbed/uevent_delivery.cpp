#include "uevent_delivery.h"

#include <dlfcn.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qv::testbed {
namespace {

using ConnectFunction = int (*)(int, const sockaddr*, socklen_t);
using SendmsgFunction = ssize_t (*)(int, const msghdr*, int);

// The calls that ours stand in front of: the next definitions after this program's own.
ConnectFunction nextConnect() {
  static const auto next = reinterpret_cast<ConnectFunction>(dlsym(RTLD_NEXT, "connect"));
  return next;
}
SendmsgFunction nextSendmsg() {
  static const auto next = reinterpret_cast<SendmsgFunction>(dlsym(RTLD_NEXT, "sendmsg"));
  return next;
}

struct Listener {
  bool gone = false;  // closed or removed: nothing to send to
};

struct Delivery {
  std::mutex mutex;
  UeventFormat format = UeventFormat::Udev;
  bool announcing = true;
  std::chrono::milliseconds patience{30000};
  std::function<void()> waitObserver;
  DeliveryCounts counts;
  std::map<int, Listener> connected;  // socket -> listener, from connect to the send
  long long firstSend = 0;            // see takeFirstSendTime
};

Delivery& delivery() {
  static Delivery* const instance = new Delivery;  // used until the very end of the process
  return *instance;
}

// The listener socket a path names: "event<number>" right inside the testbed directory.
bool isListenerPath(const std::string& path) {
  const char* root = std::getenv("UMOCKDEV_DIR");
  if (root == nullptr) return false;
  std::string prefix = std::string(root) + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string name = path.substr(prefix.size());
  return fnmatch("event[0-9]*", name.c_str(), 0) == 0 && name.find('/') == std::string::npos;
}

std::string unixPath(const sockaddr* address, socklen_t length) {
  if (address == nullptr || address->sa_family != AF_UNIX || length <= sizeof(sa_family_t)) {
    return {};
  }
  const auto* local = reinterpret_cast<const sockaddr_un*>(address);
  size_t size = std::min<size_t>(length - sizeof(sa_family_t), sizeof local->sun_path);
  return std::string(local->sun_path, strnlen(local->sun_path, size));
}

std::string gather(const msghdr* message) {
  std::string bytes;
  for (size_t i = 0; i < message->msg_iovlen; ++i) {
    bytes.append(static_cast<const char*>(message->msg_iov[i].iov_base),
                 message->msg_iov[i].iov_len);
  }
  return bytes;
}

// libudev's header: "libudev\0", magic, header size, then the offset and length of the
// properties ("KEY=value\0" each), all 32-bit.
constexpr size_t kPropertiesOffsetAt = 16;
constexpr size_t kPropertiesLengthAt = 20;

uint32_t field(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The kernel's form of the same uevent: "ACTION@DEVPATH\0" and the properties. Anything that is
// no libudev message is passed on unchanged.
std::string inKernelFormat(const std::string& bytes) {
  if (bytes.compare(0, 8, std::string("libudev\0", 8)) != 0) return bytes;
  size_t offset = field(bytes, kPropertiesOffsetAt);
  size_t length = field(bytes, kPropertiesLengthAt);
  if (offset > bytes.size() || length > bytes.size() - offset) return bytes;
  std::string properties = bytes.substr(offset, length);
  std::string action;
  std::string devpath;
  for (size_t begin = 0; begin < properties.size();) {
    size_t end = properties.find('\0', begin);
    if (end == std::string::npos) end = properties.size();
    std::string property = properties.substr(begin, end - begin);
    if (property.rfind("ACTION=", 0) == 0) action = property.substr(7);
    if (property.rfind("DEVPATH=", 0) == 0) devpath = property.substr(8);
    begin = end + 1;
  }
  std::string header = action + "@" + devpath;
  return header + '\0' + properties;
}

// Sends one datagram to a connected listener, waiting for room as long as the patience lasts.
// Returns false with errno set on an error that is not the listener's absence.
bool sendToListener(int socket, const std::string& datagram) {
  Delivery& d = delivery();
  std::chrono::milliseconds patience;
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    patience = d.patience;
    observer = d.waitObserver;
  }
  auto deadline = std::chrono::steady_clock::now() + patience;
  iovec part{const_cast<char*>(datagram.data()), datagram.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  for (;;) {
    if (nextSendmsg()(socket, &message, MSG_NOSIGNAL) >= 0) {
      std::lock_guard<std::mutex> lock(d.mutex);
      ++d.counts.delivered;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == ECONNREFUSED || errno == ENOENT || errno == ECONNRESET || errno == EPIPE) {
      std::lock_guard<std::mutex> lock(d.mutex);
      ++d.counts.gone;
      return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() > 0 && observer) observer();
    pollfd writable{socket, POLLOUT, 0};
    if (left.count() <= 0 || poll(&writable, 1, static_cast<int>(left.count())) == 0) {
      std::lock_guard<std::mutex> lock(d.mutex);
      ++d.counts.dropped;
      return true;
    }
  }
}

}  // namespace

void setUeventFormat(UeventFormat format) {
  std::lock_guard<std::mutex> lock(delivery().mutex);
  delivery().format = format;
}

void setAnnouncing(bool on) {
  std::lock_guard<std::mutex> lock(delivery().mutex);
  delivery().announcing = on;
}

void setPatience(std::chrono::milliseconds patience) {
  std::lock_guard<std::mutex> lock(delivery().mutex);
  delivery().patience = patience;
}

void setWaitObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(delivery().mutex);
  delivery().waitObserver = std::move(observer);
}

long long takeFirstSendTime() {
  std::lock_guard<std::mutex> lock(delivery().mutex);
  return std::exchange(delivery().firstSend, 0);
}

DeliveryCounts deliveryCounts() {
  std::lock_guard<std::mutex> lock(delivery().mutex);
  return delivery().counts;
}

}  // namespace qv::testbed

using qv::testbed::delivery;
using qv::testbed::Listener;

// This program's own definitions come before every library's, umockdev's sender included.
extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
  std::string path = qv::testbed::unixPath(address, length);
  if (path.empty() || !qv::testbed::isListenerPath(path)) {
    return qv::testbed::nextConnect()(socket, address, length);
  }
  Listener listener;
  if (qv::testbed::nextConnect()(socket, address, length) != 0) {
    // Closed (its file is left behind) or removed since the directory was read: the listener is
    // gone, which is no reason to fail; the send that follows skips it. A file left behind stays:
    // a new listener may be binding the same name right now, and removing it would deafen that
    // one.
    if (errno != ECONNREFUSED && errno != ENOENT) return -1;
    listener.gone = true;
  }
  std::lock_guard<std::mutex> lock(delivery().mutex);
  delivery().connected[socket] = listener;
  return 0;
}

extern "C" ssize_t sendmsg(int socket, const msghdr* message, int flags) {
  Listener listener;
  bool announcing = true;
  qv::testbed::UeventFormat format = qv::testbed::UeventFormat::Udev;
  {
    std::lock_guard<std::mutex> lock(delivery().mutex);
    auto found = delivery().connected.find(socket);
    if (found == delivery().connected.end()) {
      return qv::testbed::nextSendmsg()(socket, message, flags);
    }
    listener = std::move(found->second);
    delivery().connected.erase(found);
    announcing = delivery().announcing;
    format = delivery().format;
    if (listener.gone) ++delivery().counts.gone;
    if (!announcing) ++delivery().counts.muted;
  }
  std::string datagram = qv::testbed::gather(message);
  ssize_t whole = static_cast<ssize_t>(datagram.size());
  if (listener.gone || !announcing) return whole;
  if (format == qv::testbed::UeventFormat::Kernel) datagram = qv::testbed::inKernelFormat(datagram);
  {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::lock_guard<std::mutex> lock(delivery().mutex);
    if (delivery().firstSend == 0) {
      delivery().firstSend = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }
  }
  return qv::testbed::sendToListener(socket, datagram) ? whole : -1;
}
