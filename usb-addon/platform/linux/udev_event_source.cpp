#include "udev_event_source.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qv::udev_registry {
namespace {

// Asked of the kernel for each channel's socket, so that a burst of hundreds of events (a hub
// with many devices, a dock) waits in the socket instead of being dropped. Without privileges the
// kernel grants at most its configured maximum; a lost event is then made good by relisting.
constexpr int kReceiveBufferBytes = 64 * 1024 * 1024;

MonitorPtr bindChannel(udev* context, const char* name) {
  MonitorPtr monitor(udev_monitor_new_from_netlink(context, name));
  if (!monitor ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_device") < 0) {
    return nullptr;
  }
  udev_monitor_set_receive_buffer_size(monitor.get(), kReceiveBufferBytes);
  if (udev_monitor_enable_receiving(monitor.get()) < 0) return nullptr;
  return monitor;
}

// Whether the channel has a message waiting, asked without waiting.
bool readable(udev_monitor* monitor) {
  pollfd waiting{udev_monitor_get_fd(monitor), POLLIN, 0};
  return poll(&waiting, 1, 0) > 0;
}

bool watch(int poller, udev_monitor* monitor) {
  epoll_event readable{};
  readable.events = EPOLLIN;
  return epoll_ctl(poller, EPOLL_CTL_ADD, udev_monitor_get_fd(monitor), &readable) == 0;
}

}  // namespace

EventChannels::EventChannels(EventChannels&& other) noexcept
    : kernel_(std::move(other.kernel_)),
      udev_(std::move(other.udev_)),
      poller_(std::exchange(other.poller_, -1)) {}

EventChannels& EventChannels::operator=(EventChannels&& other) noexcept {
  if (this != &other) {
    if (poller_ >= 0) close(poller_);
    kernel_ = std::move(other.kernel_);
    udev_ = std::move(other.udev_);
    poller_ = std::exchange(other.poller_, -1);
  }
  return *this;
}

EventChannels::~EventChannels() {
  if (poller_ >= 0) close(poller_);
}

bool EventChannels::bind(udev* context) {
  poller_ = epoll_create1(EPOLL_CLOEXEC);
  if (poller_ < 0) return false;
  // A channel that cannot be bound (a sandbox that refuses the socket) leaves the other.
  kernel_ = bindChannel(context, "kernel");
  if (kernel_ && !watch(poller_, kernel_.get())) kernel_.reset();
  udev_ = bindChannel(context, "udev");
  if (udev_ && !watch(poller_, udev_.get())) udev_.reset();
  return kernel_ || udev_;
}

bool EventChannels::takeNext(const std::function<void(udev_device*, const MoreWaiting&)>& received,
                             const std::function<void()>& lost) {
  for (udev_monitor* monitor : {kernel_.get(), udev_.get()}) {
    if (monitor == nullptr) continue;
    for (;;) {
      errno = 0;
      DevicePtr device(udev_monitor_receive_device(monitor));
      if (device) {
        received(device.get(), [monitor] { return readable(monitor); });
        return true;
      }
      if (errno != ENOBUFS) break;  // nothing more on this channel (EAGAIN), or not for us
      lost();
    }
  }
  return false;
}

bool EventChannels::anythingWaiting() const {
  pollfd waiting{poller_, POLLIN, 0};
  return poller_ >= 0 && poll(&waiting, 1, 0) > 0;
}

}  // namespace qv::udev_registry
