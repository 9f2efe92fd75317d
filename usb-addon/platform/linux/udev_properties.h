// How a udev device's names appear as registry properties: the four keys the monitor reads, the
// first two from the device's own strings (sysfs attributes), the last two from the USB ID
// database: as udev recorded them, else looked up in the hardware database.
#pragma once

#include <libudev.h>

#include <optional>
#include <string>

#include "registry_model.h"
#include "udev_handles.h"

namespace qv::udev_registry {

// The registry keys and the sources of their values: the device's own strings (from its
// descriptors, as the kernel exposes them), then the database names of its IDs.
inline constexpr const char* kProductNameKey = "USB Product Name";
inline constexpr const char* kVendorNameKey = "USB Vendor Name";
inline constexpr const char* kProductStringKey = "kUSBProductString";
inline constexpr const char* kVendorStringKey = "kUSBVendorString";

// Where a device's database names (model and vendor) come from, each name on its own: udev's
// properties, which udev's rules fill from the hardware database, where the device has them
// (announced by udev, or read after udev recorded it); else that database itself, as the rules
// look it up: the kernel announces a device before udev's rules have run. A system without a
// database file gives only what udev recorded.
class DatabaseNames {
 public:
  DatabaseNames() = default;  // udev's properties alone
  explicit DatabaseNames(udev* context);

  // Adds the keys of the database names found for `device` to `properties`.
  void addTo(udev_device* device, registry::PropertyMap& properties) const;

 private:
  HwdbPtr hwdb_;  // none: no database on this system
};

// The hardware database's key of a USB device, as udev's rules look it up: "usb:v" and "p" with
// the vendor and product IDs as four upper-case hex digits, then ":" and the product string.
// None when the device has no valid IDs (or no longer has them).
std::optional<std::string> usbDatabaseKey(udev_device* device);

// The registry properties of one device, read now. Keys whose source is absent are left out, and
// so are the database names of a device that has both strings of its own.
registry::PropertyMap readRegistryProperties(udev_device* device, const DatabaseNames& database);

}  // namespace qv::udev_registry
