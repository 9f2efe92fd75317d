#include "pnp_database.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <dbt.h>
#include <initguid.h>
#include <devguid.h>
#include <usbiodef.h>
// clang-format on

#include <vector>

namespace qv::pnp {
namespace {

const wchar_t kDeviceClasses[] = L"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\";
const wchar_t kUsbDeviceInterface[] = L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

bool setString(HKEY key, const wchar_t* name, const std::wstring& value) {
  if (value.empty()) return true;
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool setProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property, const std::wstring& value) {
  if (value.empty()) return true;
  return SetupDiSetDeviceRegistryPropertyW(
      set, &data, property, reinterpret_cast<const BYTE*>(value.c_str()),
      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool openOrCreate(HDEVINFO set, const std::wstring& instanceId, SP_DEVINFO_DATA& data) {
  data.cbSize = sizeof data;
  if (SetupDiOpenDeviceInfoW(set, instanceId.c_str(), nullptr, 0, &data)) return true;
  return SetupDiCreateDeviceInfoW(set, instanceId.c_str(), &GUID_DEVCLASS_USB, nullptr, nullptr, 0,
                                  &data) &&
         SetupDiRegisterDeviceInfo(set, &data, 0, nullptr, nullptr, nullptr);
}

std::wstring interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData) {
  DWORD size = 0;
  SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr, nullptr)) {
    return {};
  }
  return detail->DevicePath;
}

// The interface's own key: "##?#" and the path after "\\?\".
std::wstring interfaceKey(const std::wstring& path) {
  return std::wstring(kDeviceClasses) + kUsbDeviceInterface + L"\\##?#" + path.substr(4) +
         L"\\#\\Control";
}

}  // namespace

bool addDevice(const Device& device, std::wstring& path) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_USB, nullptr);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA data{};
  bool ok = openOrCreate(set, device.instanceId, data) &&
            setProperty(set, data, SPDRP_DEVICEDESC, device.description) &&
            setProperty(set, data, SPDRP_MFG, device.manufacturer);
  if (ok) {
    HKEY key =
        SetupDiCreateDevRegKeyW(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    ok = key != INVALID_HANDLE_VALUE &&
         setString(key, L"QvBusReportedDeviceDesc", device.busReported) &&
         setString(key, L"QvManufacturerString", device.manufacturerString) &&
         setString(key, L"QvParent", device.parent) &&
         setString(key, L"QvManufacturerStall", device.stallsManufacturer ? L"1" : L"");
    if (key != INVALID_HANDLE_VALUE) RegCloseKey(key);
  }
  if (ok && device.usbInterface) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    ok = SetupDiCreateDeviceInterfaceW(set, &data, &GUID_DEVINTERFACE_USB_DEVICE, nullptr, 0,
                                       &interfaceData);
    if (ok) path = interfacePath(set, interfaceData);
    ok = ok && !path.empty() && setInterfacePresent(path, true);
  }
  SetupDiDestroyDeviceInfoList(set);
  return ok;
}

bool removeDevice(const std::wstring& instanceId, std::wstring& path) {
  // Found through the interface class: a device opened on its own lists no interfaces in Wine.
  HDEVINFO set =
      SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  for (DWORD i = 0; !ok && SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_DEVICE,
                                                       i, &interfaceData);
       ++i) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, nullptr, &data);
    if (!SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr) ||
        _wcsicmp(id, instanceId.c_str()) != 0) {
      continue;
    }
    path = interfacePath(set, interfaceData);
    if (!path.empty()) setInterfacePresent(path, false);
    ok = SetupDiRemoveDevice(set, &data);
  }
  SetupDiDestroyDeviceInfoList(set);
  return ok;
}

bool setInterfacePresent(const std::wstring& path, bool present) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, interfaceKey(path).c_str(), 0, nullptr, 0, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const DWORD linked = present ? 1 : 0;
  const bool ok =
      RegSetValueExW(key, L"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&linked),
                     sizeof linked) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

int announce(const std::wstring& path, WPARAM event, const wchar_t* windowClass) {
  const size_t size =
      offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(wchar_t);
  std::vector<BYTE> buffer(size, 0);
  auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(buffer.data());
  broadcast->dbcc_size = static_cast<DWORD>(size);
  broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  broadcast->dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
  path.copy(broadcast->dbcc_name, path.size());
  int reached = 0;
  HWND window = nullptr;
  while ((window = FindWindowExW(HWND_MESSAGE, window, windowClass, nullptr)) != nullptr) {
    SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(broadcast));
    ++reached;
  }
  return reached;
}

bool waitForWindow(const wchar_t* windowClass, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  HWND window = nullptr;
  while ((window = FindWindowExW(HWND_MESSAGE, nullptr, windowClass, nullptr)) == nullptr) {
    if (GetTickCount64() > end) return false;
    Sleep(10);
  }
  // Answered only once the window's thread takes messages, which the monitor does in its loop.
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

const wchar_t* addonWindowClass() {
  return L"QvUsbDeviceNotifications";
}

}  // namespace qv::pnp
