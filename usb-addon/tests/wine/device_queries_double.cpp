// The test double of the device queries that Wine cannot answer (it has no USB bus, no hubs and no
// device tree): the bus-reported description, the manufacturer string and the parent are read from
// values that the tests' plug-and-play helper wrote into the device's registry key. Everything else
// in the addon stays the product's own.
#include "device_queries.h"

#include <vector>

namespace qv::windows {
namespace {

std::u16string deviceValue(const DeviceHandle& device, const wchar_t* name) {
  HKEY key =
      SetupDiOpenDevRegKey(device.set, device.data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::u16string text;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size > 0) {
    std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) == ERROR_SUCCESS) {
      text = buffer.data();
    }
  }
  RegCloseKey(key);
  return text;
}

}  // namespace

std::u16string busReportedDescription(const DeviceHandle& device) {
  return deviceValue(device, L"QvBusReportedDeviceDesc");
}

std::u16string manufacturerString(const DeviceHandle& device) {
  return deviceValue(device, L"QvManufacturerString");
}

std::u16string parentInstanceId(const DeviceHandle& device) {
  return deviceValue(device, L"QvParent");
}

}  // namespace qv::windows
