// Test-only LD_PRELOAD library, placed before umockdev's: makes the netlink channels of the
// process under test hear what real ones would, where umockdev delivers every uevent to every
// listener. A socket bound to no group hears nothing (libudev binds udev's channel so where no
// udev daemon runs), and QV_SILENT_CHANNEL=udev or =kernel keeps that channel silent too, as in a
// container with a network of its own (udev's messages do not reach it) or a sandbox the
// kernel's do not reach. What arrives on a silent socket is taken in and dropped.
#include <dlfcn.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTrackedSockets = 4096;
constexpr unsigned kKernelGroup = 1;  // the kernel's own uevents
constexpr unsigned kUdevGroup = 2;    // udev's announcements

// Per descriptor: 1 while it is a netlink socket that must stay silent.
std::atomic<unsigned char> silent[kTrackedSockets];

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool silencedGroup(unsigned groups) {
  if (groups == 0) return true;
  const char* channel = std::getenv("QV_SILENT_CHANNEL");
  if (channel == nullptr) return false;
  if (std::strcmp(channel, "kernel") == 0) return groups == kKernelGroup;
  if (std::strcmp(channel, "udev") == 0) return groups == kUdevGroup;
  return false;
}

bool tracked(int fd) {
  return fd >= 0 && fd < kTrackedSockets;
}

}  // namespace

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
  static const auto nextBind = next<int (*)(int, const sockaddr*, socklen_t)>("bind");
  if (tracked(fd) && address != nullptr && address->sa_family == AF_NETLINK &&
      length >= sizeof(sockaddr_nl)) {
    const auto* netlink = reinterpret_cast<const sockaddr_nl*>(address);
    silent[fd] = silencedGroup(netlink->nl_groups) ? 1 : 0;
  }
  return nextBind(fd, address, length);
}

extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
  static const auto nextRecvmsg = next<ssize_t (*)(int, msghdr*, int)>("recvmsg");
  if (!tracked(fd) || silent[fd] == 0) return nextRecvmsg(fd, message, flags);
  for (;;) {
    ssize_t received = nextRecvmsg(fd, message, flags | MSG_DONTWAIT);
    if (received < 0) return received;  // all taken in: EAGAIN, as from a socket nobody sends to
  }
}

extern "C" int close(int fd) {
  static const auto nextClose = next<int (*)(int)>("close");
  if (tracked(fd)) silent[fd] = 0;
  return nextClose(fd);
}
