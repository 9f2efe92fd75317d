// The names that the USB ID database gives a device's vendor and product IDs, from a table made
// at build time out of Debian's usb.ids (usb_ids_table.js): what a device that reports no strings
// of its own is called, as on Linux, where udev names it from the same database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::windows {

struct UsbIds {
  uint16_t vendor;
  uint16_t product;
};

// The IDs in a USB device instance ID ("USB\VID_046D&PID_C52B\..."), or none.
std::optional<UsbIds> usbIdsOf(const std::u16string& instanceId);

struct UsbIdNames {
  std::string vendor;   // UTF-8, or "" when the database does not know the vendor
  std::string product;  // UTF-8, or "" when it does not know the product
};

UsbIdNames usbIdNames(UsbIds ids);

}  // namespace qv::windows
