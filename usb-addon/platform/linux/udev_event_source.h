// Where the monitor hears of USB devices: the kernel's own announcements and udev's, which follow
// once udev's rules have run. Both are listened to, always, for neither reaches every setting:
// udev's messages do not cross network namespaces (a container with its own network that mounts
// the host's /run/udev hears only the kernel), and libudev itself keeps udev's channel silent
// where no udev daemon runs. Where both speak, each device is announced twice, the kernel first;
// the device mirror takes each attachment once.
#pragma once

#include <libudev.h>

#include <functional>

#include "udev_handles.h"

namespace qv::udev_registry {

class EventChannels {
 public:
  EventChannels() = default;
  EventChannels(EventChannels&&) noexcept;
  EventChannels& operator=(EventChannels&&) noexcept;
  ~EventChannels();

  // Binds both channels to USB devices. False when neither could be bound.
  bool bind(udev* context);

  // One descriptor, readable whenever either channel has something waiting.
  int fd() const { return poller_; }

  // Asked, when called, whether the channel of the event being handled has more waiting behind
  // it: asked after the device's names are read, it tells whether the bus changed meanwhile.
  using MoreWaiting = std::function<bool()>;

  // Hands the next device waiting to `received`: the kernel's first, since udev's announcement of
  // a device always follows the kernel's. One at a time, so that each event's notifications fire
  // before the next is read; the descriptor stays readable while anything waits. Where the kernel
  // dropped messages of a channel (its buffer was full), calls `lost` and goes on. False when
  // nothing was waiting.
  bool takeNext(const std::function<void(udev_device*, const MoreWaiting&)>& received,
                const std::function<void()>& lost);

  // Whether either channel has anything waiting, asked without waiting.
  bool anythingWaiting() const;

 private:
  MonitorPtr kernel_;
  MonitorPtr udev_;
  int poller_ = -1;
};

}  // namespace qv::udev_registry
