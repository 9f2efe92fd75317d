#include "udev_event_source.h"

namespace qv::udev_registry {

EventSource currentEventSource(udev* context) {
  udev_queue* queue = udev_queue_new(context);
  // Without a queue object (out of memory) the kernel's source is the one sure to speak.
  bool daemonRuns = queue != nullptr && udev_queue_get_udev_is_active(queue) != 0;
  udev_queue_unref(queue);
  return daemonRuns ? EventSource::Udev : EventSource::Kernel;
}

const char* netlinkName(EventSource source) {
  return source == EventSource::Udev ? "udev" : "kernel";
}

}  // namespace qv::udev_registry
