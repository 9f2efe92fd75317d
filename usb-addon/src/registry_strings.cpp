#include "registry_strings.h"

#include <vector>

namespace {

// The converted string if `value` is a string, else "". Releases `value` either way.
std::string takeStringValue(CFTypeRef value) {
  if (value == nullptr) return {};
  std::string text;
  if (CFGetTypeID(value) == CFStringGetTypeID()) {
    text = cfStringToUtf8(static_cast<CFStringRef>(value));
  }
  CFRelease(value);
  return text;
}

// The first key, and the second one only when the first gives nothing.
std::string readEitherKey(io_registry_entry_t service, CFStringRef firstKey,
                          CFStringRef secondKey) {
  std::string text = readStringProperty(service, firstKey);
  if (text.empty()) text = readStringProperty(service, secondKey);
  return text;
}

}  // namespace

std::string readStringProperty(io_registry_entry_t service, CFStringRef key) {
  std::string text =
      takeStringValue(IORegistryEntryCreateCFProperty(service, key, kCFAllocatorDefault, 0));
  if (!text.empty()) return text;
  // The search looks at the entry again before its ancestors, so a value of another kind on the
  // entry itself hides the ancestors' values.
  return takeStringValue(
      IORegistryEntrySearchCFProperty(service, kIOServicePlane, key, kCFAllocatorDefault,
                                      kIORegistryIterateRecursively | kIORegistryIterateParents));
}

std::pair<std::string, std::string> readDeviceStrings(io_registry_entry_t service) {
  std::string name = readEitherKey(service, CFSTR("USB Product Name"), CFSTR("kUSBProductString"));
  std::string manufacturer =
      readEitherKey(service, CFSTR("USB Vendor Name"), CFSTR("kUSBVendorString"));
  return {std::move(name), std::move(manufacturer)};
}

std::string cfStringToUtf8(CFStringRef string) {
  if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8)) {
    return std::string(direct);  // up to the first zero byte
  }
  const CFIndex maximumSize =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8);
  if (maximumSize <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(maximumSize) + 1, '\0');
  if (!CFStringGetCString(string, buffer.data(), maximumSize + 1, kCFStringEncodingUTF8)) {
    return {};
  }
  return std::string(buffer.data());  // up to the first zero byte
}
