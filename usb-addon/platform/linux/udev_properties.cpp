#include "udev_properties.h"

namespace qv::udev_registry {
namespace {

enum class Source { SysfsAttribute, UdevProperty };

struct KeySource {
  const char* key;
  Source source;
  const char* name;
};

// The device's own strings (from its descriptors, as the kernel exposes them) and the names the
// hardware database gives for its vendor and product IDs.
constexpr KeySource kKeySources[] = {
    {"USB Product Name", Source::SysfsAttribute, "product"},
    {"USB Vendor Name", Source::SysfsAttribute, "manufacturer"},
    {"kUSBProductString", Source::UdevProperty, "ID_MODEL_FROM_DATABASE"},
    {"kUSBVendorString", Source::UdevProperty, "ID_VENDOR_FROM_DATABASE"},
};

}  // namespace

registry::PropertyMap readRegistryProperties(udev_device* device) {
  registry::PropertyMap properties;
  for (const KeySource& entry : kKeySources) {
    const char* value = entry.source == Source::SysfsAttribute
                            ? udev_device_get_sysattr_value(device, entry.name)
                            : udev_device_get_property_value(device, entry.name);
    if (value != nullptr) properties[entry.key] = registry::StringValue{value};
  }
  return properties;
}

}  // namespace qv::udev_registry
