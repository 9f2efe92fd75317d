// The benchmark's peer on Windows: a bare Win32 listener of its own for USB device arrivals, with
// nothing between the system and its names. A message-only window registered for
// GUID_DEVINTERFACE_USB_DEVICE reads, inside WM_DEVICECHANGE, the same names the addon reads (the
// bus-reported description, the device description, the manufacturer) and notes the time.
//   usb_windows_listener listen RESULT_FILE     until WM_CLOSE; then "name<TAB>ns" per arrival
//   usb_windows_listener enumerate RESULT_FILE  lists the present devices with their names once;
//                                               writes "count<TAB>ns taken"
// Times are QueryPerformanceCounter in nanoseconds, as Node.js's process.hrtime gives them.
// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <dbt.h>
#include <initguid.h>
#include <devpkey.h>
#include <usbiodef.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "usb_windows_bench.h"

namespace {

struct Arrival {
  std::string name;
  unsigned long long ns;
};

std::vector<Arrival> arrivals;

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(size - 1);
  return out;
}

std::wstring registryString(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
  wchar_t buffer[512] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(set, &data, property, nullptr,
                                         reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                         nullptr)) {
    return {};
  }
  return buffer;
}

std::wstring busReported(HDEVINFO set, SP_DEVINFO_DATA& data) {
  wchar_t buffer[512] = {};
  DEVPROPTYPE type = 0;
  if (!SetupDiGetDevicePropertyW(set, &data, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                 reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2, nullptr, 0)) {
    return {};
  }
  return buffer;
}

// Name and manufacturer, joined: what a listener reads to report the device.
std::string readNames(HDEVINFO set, SP_DEVINFO_DATA& data) {
  std::wstring name = busReported(set, data);
  if (name.empty()) name = registryString(set, data, SPDRP_DEVICEDESC);
  return utf8(name) + "|" + utf8(registryString(set, data, SPDRP_MFG));
}

// "\\?\USB#VID_1&PID_2#SERIAL#{guid}" -> "USB\VID_1&PID_2\SERIAL"
std::wstring instanceId(std::wstring path) {
  path.erase(0, 4);
  path.erase(path.rfind(L"#{"));
  for (wchar_t& c : path) {
    if (c == L'#') c = L'\\';
  }
  return path;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL) {
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    if (device->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return TRUE;
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    if (SetupDiOpenDeviceInfoW(set, instanceId(device->dbcc_name).c_str(), nullptr, 0, &data)) {
      std::string names = readNames(set, data);
      arrivals.push_back({std::move(names), qv::bench::nowNs()});
    }
    SetupDiDestroyDeviceInfoList(set);
    return TRUE;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

int listen(const wchar_t* resultFile) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = windowProc;
  description.hInstance = GetModuleHandleW(nullptr);
  description.lpszClassName = qv::bench::kListenerClass;
  RegisterClassExW(&description);
  HWND window = CreateWindowExW(0, qv::bench::kListenerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, description.hInstance, nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
  if (window == nullptr ||
      RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE) == nullptr) {
    return 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  FILE* out = _wfopen(resultFile, L"w");
  if (out == nullptr) return 1;
  for (const Arrival& arrival : arrivals) {
    std::fprintf(out, "%s\t%llu\n", arrival.name.c_str(), arrival.ns);
  }
  std::fclose(out);
  return 0;
}

int enumerate(const wchar_t* resultFile) {
  const unsigned long long start = qv::bench::nowNs();
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  size_t count = 0;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    if (!readNames(set, data).empty()) ++count;
  }
  SetupDiDestroyDeviceInfoList(set);
  const unsigned long long taken = qv::bench::nowNs() - start;
  FILE* out = _wfopen(resultFile, L"w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%zu\t%llu\n", count, taken);
  std::fclose(out);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"listen") return listen(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"enumerate") return enumerate(argv[2]);
  return 2;
}
