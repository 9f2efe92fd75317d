// Sends the benchmark's arrivals: COUNT devices to the addon's window and COUNT to the bare
// listener's, interleaved, each a WM_DEVICECHANGE of a device whose interface has just become
// present, as plug and play announces it. Writes "name<TAB>ns sent" per arrival, with the time
// taken right before the message is sent (QueryPerformanceCounter in nanoseconds), then closes
// the listener.
//   usb_windows_sender COUNT RESULT_FILE
#include <windows.h>

#include <dbt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pnp_database.h"
#include "usb_windows_bench.h"

namespace {

// Leaves each receiver time to take its arrival before the next one is sent.
constexpr DWORD kGapMs = 20;

struct Target {
  const wchar_t* windowClass;
  const wchar_t* tag;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const int count = _wtoi(argv[1]);
  const Target targets[] = {{qv::pnp::addonWindowClass(), L"A"}, {qv::bench::kListenerClass, L"L"}};
  // Both receivers have listed the devices present before any of ours is registered.
  for (const Target& target : targets) {
    if (!qv::pnp::waitForWindow(target.windowClass, 60000)) return 1;
  }
  // Registered first, absent: each becomes present only right before its arrival is sent.
  std::vector<std::wstring> paths[2];
  std::vector<std::string> names[2];
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < count; ++i) {
      qv::pnp::Device device;
      const std::wstring tag = targets[t].tag + std::to_wstring(i);
      device.instanceId = L"USB\\VID_BEAC&PID_0001\\" + tag;
      device.description = L"Bench " + tag;
      device.manufacturer = L"Bench Maker";
      std::wstring path;
      if (!qv::pnp::addDevice(device, path) || !qv::pnp::setInterfacePresent(path, false)) {
        return 1;
      }
      paths[t].push_back(path);
      names[t].push_back("Bench " + std::string(tag.begin(), tag.end()) + "|Bench Maker");
    }
  }
  FILE* out = _wfopen(argv[2], L"w");
  if (out == nullptr) return 1;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 2; ++k) {
      const int t = (i + k) % 2;  // who goes first alternates
      qv::pnp::setInterfacePresent(paths[t][i], true);
      const unsigned long long sent = qv::bench::nowNs();
      if (qv::pnp::announce(paths[t][i], DBT_DEVICEARRIVAL, targets[t].windowClass) != 1) {
        return 1;
      }
      std::fprintf(out, "%s\t%llu\n", names[t][i].c_str(), sent);
      Sleep(kGapMs);
    }
  }
  std::fclose(out);
  HWND listener = FindWindowExW(HWND_MESSAGE, nullptr, qv::bench::kListenerClass, nullptr);
  if (listener != nullptr) PostMessageW(listener, WM_CLOSE, 0, 0);
  return 0;
}
