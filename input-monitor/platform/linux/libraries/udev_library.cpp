// libudev.so.1, looked up once.
#include "udev_library.h"

#include "library_loader.h"

namespace qv::platform {
namespace {

UdevCalls calls;

bool bindUdev() {
  LibraryBinding library("libudev.so.1");
  QV_BIND(library, required, calls, udev_new);
  QV_BIND(library, required, calls, udev_unref);
  QV_BIND(library, required, calls, udev_enumerate_new);
  QV_BIND(library, required, calls, udev_enumerate_unref);
  QV_BIND(library, required, calls, udev_enumerate_add_match_subsystem);
  QV_BIND(library, required, calls, udev_enumerate_add_match_sysname);
  QV_BIND(library, required, calls, udev_enumerate_scan_devices);
  QV_BIND(library, required, calls, udev_enumerate_get_list_entry);
  QV_BIND(library, required, calls, udev_list_entry_get_next);
  QV_BIND(library, required, calls, udev_list_entry_get_name);
  QV_BIND(library, required, calls, udev_device_new_from_syspath);
  QV_BIND(library, required, calls, udev_device_new_from_devnum);
  QV_BIND(library, required, calls, udev_device_get_devnode);
  QV_BIND(library, required, calls, udev_device_get_property_value);
  QV_BIND(library, required, calls, udev_device_unref);
  return library.complete();
}

}  // namespace

bool loadUdev() {
  static const bool loaded = bindUdev();
  return loaded;
}

const UdevCalls& udevCalls() {
  return calls;
}

}  // namespace qv::platform
