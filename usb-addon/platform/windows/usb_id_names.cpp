#include "usb_id_names.h"

#include <algorithm>
#include <cstddef>

namespace qv::windows {
namespace {

struct UsbVendorName {
  uint16_t id;
  const char* name;
};

struct UsbProductName {
  uint32_t id;  // vendor ID in the high half, product ID in the low
  const char* name;
};

#include "usb_id_names.inc"

// The hexadecimal number of four digits after `tag` in `text`, or -1.
long hexAfter(const std::u16string& text, const std::u16string& tag) {
  std::u16string upper = text;
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  const size_t at = upper.find(tag);
  if (at == std::u16string::npos || at + tag.size() + 4 > upper.size()) return -1;
  long value = 0;
  for (size_t i = at + tag.size(); i < at + tag.size() + 4; ++i) {
    const char16_t c = upper[i];
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

template <typename Entry, typename Id>
const char* find(const Entry* entries, size_t count, Id id) {
  const Entry* end = entries + count;
  const Entry* found =
      std::lower_bound(entries, end, id, [](const Entry& entry, Id key) { return entry.id < key; });
  return found != end && found->id == id ? found->name : "";
}

}  // namespace

std::optional<UsbIds> usbIdsOf(const std::u16string& instanceId) {
  // Only the bus's own devices carry these IDs; a hub's controller ("PCI\VEN_...") does not.
  const long vendor = hexAfter(instanceId, u"\\VID_");
  const long product = hexAfter(instanceId, u"&PID_");
  if (vendor < 0 || product < 0) return std::nullopt;
  return UsbIds{static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)};
}

UsbIdNames usbIdNames(UsbIds ids) {
  const uint32_t productKey = (uint32_t{ids.vendor} << 16) | ids.product;
  return {find(kUsbVendorNames, kUsbVendorCount, ids.vendor),
          find(kUsbProductNames, kUsbProductCount, productKey)};
}

}  // namespace qv::windows
