#include "udev_properties.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::udev_registry {
namespace {

constexpr const char* kModelKey = "ID_MODEL_FROM_DATABASE";
constexpr const char* kVendorKey = "ID_VENDOR_FROM_DATABASE";

// A sysfs ID attribute such as "1d6b": one to four hex digits and nothing else.
std::optional<unsigned> hexId(const char* text) {
  if (text == nullptr) return std::nullopt;
  size_t length = std::strlen(text);
  if (length == 0 || length > 4 || std::strspn(text, "0123456789abcdefABCDEF") != length) {
    return std::nullopt;
  }
  return static_cast<unsigned>(std::strtoul(text, nullptr, 16));
}

// The value under `name` in a list of properties, or none.
const char* valueOf(udev_list_entry* list, const char* name) {
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, list) {
    if (std::strcmp(udev_list_entry_get_name(entry), name) == 0) {
      return udev_list_entry_get_value(entry);
    }
  }
  return nullptr;
}

bool isEmpty(const char* text) {
  return text == nullptr || text[0] == '\0';
}

void addString(registry::PropertyMap& properties, const char* key, const char* value) {
  if (value != nullptr) properties[key] = registry::StringValue{value};
}

}  // namespace

DatabaseNames::DatabaseNames(udev* context) : hwdb_(udev_hwdb_new(context)) {}

void DatabaseNames::addTo(udev_device* device, registry::PropertyMap& properties) const {
  const char* model = udev_device_get_property_value(device, kModelKey);
  const char* vendor = udev_device_get_property_value(device, kVendorKey);
  if ((model == nullptr || vendor == nullptr) && hwdb_) {
    std::optional<std::string> key = usbDatabaseKey(device);
    udev_list_entry* found =
        key ? udev_hwdb_get_properties_list_entry(hwdb_.get(), key->c_str(), 0) : nullptr;
    if (model == nullptr) model = valueOf(found, kModelKey);
    if (vendor == nullptr) vendor = valueOf(found, kVendorKey);
  }
  // The database's list changes with its next lookup: the values are copied right away.
  addString(properties, kProductStringKey, model);
  addString(properties, kVendorStringKey, vendor);
}

std::optional<std::string> usbDatabaseKey(udev_device* device) {
  std::optional<unsigned> vendor = hexId(udev_device_get_sysattr_value(device, "idVendor"));
  std::optional<unsigned> product = hexId(udev_device_get_sysattr_value(device, "idProduct"));
  if (!vendor || !product) return std::nullopt;
  const char* productString = udev_device_get_sysattr_value(device, "product");
  char ids[32];
  std::snprintf(ids, sizeof ids, "usb:v%04Xp%04X:", *vendor, *product);
  return std::string(ids) + (productString != nullptr ? productString : "");
}

registry::PropertyMap readRegistryProperties(udev_device* device, const DatabaseNames& database) {
  registry::PropertyMap properties;
  const char* product = udev_device_get_sysattr_value(device, "product");
  const char* manufacturer = udev_device_get_sysattr_value(device, "manufacturer");
  addString(properties, kProductNameKey, product);
  addString(properties, kVendorNameKey, manufacturer);
  // The database names only ever stand in for strings the device lacks: a device that names
  // itself costs no lookup (a file read per device when a thousand are listed).
  if (isEmpty(product) || isEmpty(manufacturer)) database.addTo(device, properties);
  return properties;
}

}  // namespace qv::udev_registry
