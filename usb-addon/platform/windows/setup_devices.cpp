#include "setup_devices.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <initguid.h>
#include <usbiodef.h>
// clang-format on

#include <cwctype>

#include "usb_id_names.h"
#include "utf16.h"

namespace qv::windows {
namespace {

const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string fromWide(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// An information set that is destroyed with its last owner.
std::shared_ptr<void> ownedSet(HDEVINFO set) {
  if (set == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(set, [](void* owned) { SetupDiDestroyDeviceInfoList(owned); });
}

std::u16string instanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& data) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (!SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr)) return {};
  return fromWide(id);
}

// A string property of SetupAPI's registry (SPDRP_*), or "". Read at once into a buffer that
// holds any name; the size is asked only for a longer one.
std::u16string registryString(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
  DWORD type = 0;
  DWORD size = 0;
  std::u16string text(256, u'\0');
  if (!SetupDiGetDeviceRegistryPropertyW(
          set, &data, property, &type, reinterpret_cast<BYTE*>(text.data()),
          static_cast<DWORD>(text.size() * sizeof(char16_t)), &size)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    text.assign(size / sizeof(char16_t) + 1, u'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(
            set, &data, property, &type, reinterpret_cast<BYTE*>(text.data()),
            static_cast<DWORD>(text.size() * sizeof(char16_t)), nullptr)) {
      return {};
    }
  }
  if (type != REG_SZ) return {};
  return text.substr(0, text.find(u'\0'));
}

// A driver package's string, unless it is a placeholder in parentheses, which names no device.
std::string driverString(const std::u16string& text) {
  if (text.size() >= 2 && text.front() == u'(' && text.back() == u')') return {};
  return utf16ToUtf8(text);
}

std::string firstOf(const std::string& preferred, std::string fallback) {
  return preferred.empty() ? std::move(fallback) : preferred;
}

// The part of an interface path that names the device: "USB#VID_1&PID_2#SERIAL" out of
// "\\?\USB#VID_1&PID_2#SERIAL#{guid}[\ref]"; "" for another form.
std::u16string pathBody(const std::u16string& path) {
  std::u16string rest = path;
  for (const std::u16string prefix : {u"\\\\?\\", u"\\\\.\\", u"\\??\\"}) {
    if (rest.compare(0, prefix.size(), prefix) == 0) {
      rest.erase(0, prefix.size());
      break;
    }
  }
  const size_t classStart = rest.rfind(u"#{");
  if (classStart == std::u16string::npos) return {};
  rest.erase(classStart);
  return rest;
}

DeviceReading readingOf(const std::shared_ptr<void>& owner, SP_DEVINFO_DATA& data,
                        std::u16string instanceId) {
  auto* set = static_cast<HDEVINFO>(owner.get());
  const DeviceHandle device{set, &data};
  DeviceReading reading;
  reading.instanceId = std::move(instanceId);
  reading.facts.product = utf16ToUtf8(busReportedDescription(device));
  UsbIdNames database;
  if (auto ids = usbIdsOf(reading.instanceId)) database = usbIdNames(*ids);
  reading.facts.catalogProduct =
      firstOf(database.product, driverString(registryString(set, data, SPDRP_DEVICEDESC)));
  reading.facts.catalogManufacturer =
      firstOf(database.vendor, driverString(registryString(set, data, SPDRP_MFG)));
  // The parent is asked for once: it gives both the parent's ID and the hub to ask.
  const DEVINST parent = parentNode(device);
  reading.facts.parent = nodeInstanceId(parent);
  reading.hub = hubRequestFor(device, parent);
  reading.set = owner;
  return reading;
}

std::optional<DeviceReading> openById(const std::u16string& instanceId) {
  std::shared_ptr<void> set = ownedSet(SetupDiCreateDeviceInfoList(nullptr, nullptr));
  if (!set) return std::nullopt;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  if (!SetupDiOpenDeviceInfoW(set.get(), wide(instanceId), nullptr, 0, &data)) {
    return std::nullopt;
  }
  return readingOf(set, data, instanceId);
}

}  // namespace

std::u16string instanceIdFromPath(const std::u16string& path) {
  std::u16string id = pathBody(path);
  for (char16_t& c : id) {
    if (c == u'#') c = u'\\';
  }
  return id;
}

std::u16string instanceKey(const std::u16string& instanceId) {
  std::u16string key = instanceId;
  for (char16_t& c : key) c = c == u'\\' ? u'#' : static_cast<char16_t>(std::towupper(c));
  return key;
}

std::u16string interfaceKey(const std::u16string& path) {
  return instanceKey(pathBody(path));
}

void applyManufacturerString(DeviceFacts& facts, const std::u16string& text) {
  if (!text.empty()) facts.manufacturer = utf16ToUtf8(text);
}

std::optional<DeviceReading> readDevice(const std::u16string& instanceId) {
  return openById(instanceId);
}

std::optional<DeviceReading> readInterfaceDevice(const std::u16string& path) {
  const std::u16string fromPath = instanceIdFromPath(path);
  if (fromPath.empty()) return std::nullopt;
  if (auto reading = openById(fromPath)) return reading;
  // An ID with a "#" of its own does not survive the path's form: the interface knows it.
  std::shared_ptr<void> set = ownedSet(SetupDiCreateDeviceInfoList(nullptr, nullptr));
  if (!set) return std::nullopt;
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  if (!SetupDiOpenDeviceInterfaceW(set.get(), wide(path), 0, &interfaceData)) return std::nullopt;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  if (!SetupDiGetDeviceInterfaceDetailW(set.get(), &interfaceData, nullptr, 0, nullptr, &data) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return std::nullopt;
  }
  std::u16string id = instanceIdOf(set.get(), data);
  if (id.empty()) return std::nullopt;
  return readingOf(set, data, std::move(id));
}

std::optional<std::vector<DeviceReading>> presentUsbDevices() {
  std::shared_ptr<void> set = ownedSet(SetupDiGetClassDevsW(
      &GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!set) return std::nullopt;
  std::vector<DeviceReading> devices;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInfo(set.get(), index, &data)) break;
    std::u16string id = instanceIdOf(set.get(), data);
    if (!id.empty()) devices.push_back(readingOf(set, data, std::move(id)));
  }
  return devices;
}

}  // namespace qv::windows
