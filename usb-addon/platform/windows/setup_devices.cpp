#include "setup_devices.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <initguid.h>
#include <usbiodef.h>
// clang-format on

#include <cwctype>

#include "device_queries.h"
#include "utf16.h"

namespace qv::windows {
namespace {

const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string fromWide(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// An information set that is destroyed with its owner.
class DeviceSet {
 public:
  explicit DeviceSet(HDEVINFO set) : set_(set) {}
  ~DeviceSet() {
    if (valid()) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;
  bool valid() const { return set_ != INVALID_HANDLE_VALUE; }
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

std::u16string instanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& data) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (!SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr)) return {};
  return fromWide(id);
}

// A string property of SetupAPI's registry (SPDRP_*), or "".
std::u16string registryString(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
  DWORD type = 0;
  DWORD size = 0;
  SetupDiGetDeviceRegistryPropertyW(set, &data, property, &type, nullptr, 0, &size);
  if (size == 0) return {};
  std::u16string text(size / sizeof(char16_t) + 1, u'\0');
  if (!SetupDiGetDeviceRegistryPropertyW(
          set, &data, property, &type, reinterpret_cast<BYTE*>(text.data()),
          static_cast<DWORD>(text.size() * sizeof(char16_t)), nullptr) ||
      type != REG_SZ) {
    return {};
  }
  return text.substr(0, text.find(u'\0'));
}

std::string firstOf(const std::u16string& preferred, const std::u16string& fallback) {
  return utf16ToUtf8(preferred.empty() ? fallback : preferred);
}

// The instance ID written into an interface path: "\\?\USB#VID_1&PID_2#SERIAL#{guid}[\ref]".
std::u16string instanceIdFromPath(const std::u16string& path) {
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
  for (char16_t& c : rest) {
    if (c == u'#') c = u'\\';
  }
  return rest;
}

DeviceFacts factsOf(HDEVINFO set, SP_DEVINFO_DATA& data) {
  const DeviceHandle device{set, &data};
  DeviceFacts facts;
  facts.product =
      firstOf(busReportedDescription(device), registryString(set, data, SPDRP_DEVICEDESC));
  facts.manufacturer = firstOf(manufacturerString(device), registryString(set, data, SPDRP_MFG));
  facts.parent = parentInstanceId(device);
  return facts;
}

}  // namespace

std::optional<std::vector<PresentDevice>> presentUsbDevices() {
  DeviceSet set(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                     DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) return std::nullopt;
  std::vector<PresentDevice> devices;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInfo(set.get(), index, &data)) break;
    std::u16string id = instanceIdOf(set.get(), data);
    if (!id.empty()) devices.push_back({std::move(id), factsOf(set.get(), data)});
  }
  return devices;
}

std::u16string instanceIdOfInterface(const std::u16string& path) {
  DeviceSet set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
  if (set.valid()) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (SetupDiOpenDeviceInterfaceW(set.get(), wide(path), 0, &interfaceData)) {
      SP_DEVINFO_DATA data{};
      data.cbSize = sizeof data;
      if (SetupDiGetDeviceInterfaceDetailW(set.get(), &interfaceData, nullptr, 0, nullptr, &data) ||
          GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        std::u16string id = instanceIdOf(set.get(), data);
        if (!id.empty()) return id;
      }
    }
  }
  return instanceIdFromPath(path);
}

std::optional<DeviceFacts> readDeviceFacts(const std::u16string& instanceId) {
  DeviceSet set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
  if (!set.valid()) return std::nullopt;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  if (!SetupDiOpenDeviceInfoW(set.get(), wide(instanceId), nullptr, 0, &data)) {
    return std::nullopt;
  }
  return factsOf(set.get(), data);
}

std::u16string instanceKey(const std::u16string& instanceId) {
  std::u16string key = instanceId;
  for (char16_t& c : key) c = static_cast<char16_t>(std::towupper(c));
  return key;
}

}  // namespace qv::windows
