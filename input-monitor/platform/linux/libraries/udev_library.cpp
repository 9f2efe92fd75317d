// libudev.so.1, looked up once.
#include "udev_library.h"

#include "library_loader.h"

namespace qv::platform {
namespace {

UdevCalls calls;

bool bindUdev() {
  LibraryBinding library("libudev.so.1");
  library.required("udev_new", calls.udev_new);
  library.required("udev_unref", calls.udev_unref);
  library.required("udev_enumerate_new", calls.udev_enumerate_new);
  library.required("udev_enumerate_unref", calls.udev_enumerate_unref);
  library.required("udev_enumerate_add_match_subsystem", calls.udev_enumerate_add_match_subsystem);
  library.required("udev_enumerate_add_match_sysname", calls.udev_enumerate_add_match_sysname);
  library.required("udev_enumerate_scan_devices", calls.udev_enumerate_scan_devices);
  library.required("udev_enumerate_get_list_entry", calls.udev_enumerate_get_list_entry);
  library.required("udev_list_entry_get_next", calls.udev_list_entry_get_next);
  library.required("udev_list_entry_get_name", calls.udev_list_entry_get_name);
  library.required("udev_device_new_from_syspath", calls.udev_device_new_from_syspath);
  library.required("udev_device_new_from_devnum", calls.udev_device_new_from_devnum);
  library.required("udev_device_get_devnode", calls.udev_device_get_devnode);
  library.required("udev_device_get_property_value", calls.udev_device_get_property_value);
  library.required("udev_device_unref", calls.udev_device_unref);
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
