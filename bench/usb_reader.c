/* The benchmark's peer: a bare libudev monitor that listens to the same USB device events as the
 * addon and reads the same two names, with nothing in between. Prints "ready" once it listens,
 * then one line per event: CLOCK_MONOTONIC nanoseconds after the names were read, the action, the
 * device name, a tab and the manufacturer. Runs until killed. */
#include <libudev.h>
#include <poll.h>
#include <stdio.h>
#include <time.h>

/* A sysfs attribute of the device, else the udev property, else "". */
static const char* name_of(struct udev_device* device, const char* attribute,
                           const char* property) {
  const char* value = udev_device_get_sysattr_value(device, attribute);
  if (value == NULL || value[0] == '\0') value = udev_device_get_property_value(device, property);
  return value == NULL ? "" : value;
}

int main(void) {
  struct udev* context = udev_new();
  struct udev_monitor* monitor =
      context == NULL ? NULL : udev_monitor_new_from_netlink(context, "udev");
  if (monitor == NULL ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    fprintf(stderr, "usb_reader: no udev monitor\n");
    return 1;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  puts("ready");
  struct pollfd listening = {udev_monitor_get_fd(monitor), POLLIN, 0};
  for (;;) {
    if (poll(&listening, 1, -1) < 0) continue;
    struct udev_device* device = udev_monitor_receive_device(monitor);
    if (device == NULL) continue;
    const char* name = name_of(device, "product", "ID_MODEL_FROM_DATABASE");
    const char* manufacturer = name_of(device, "manufacturer", "ID_VENDOR_FROM_DATABASE");
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* action = udev_device_get_action(device);
    printf("%lld %s %s\t%s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
           action == NULL ? "-" : action, name, manufacturer);
    udev_device_unref(device);
  }
}
