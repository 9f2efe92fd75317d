// Plug and play for the tests under Wine, which has no USB devices of its own: registers a device
// in SetupAPI's database the way the system does when one is attached, makes its USB device
// interface present, and tells the addon's windows with the WM_DEVICECHANGE message the system
// would send; and the reverse. Also records what the test double of the addon reads (the
// bus-reported description, the manufacturer string of the device, the parent) in the device's
// registry key. Exit code 0 on success, 1 on a failed step, 2 on a bad command line.
//
//   qv_pnp add ID [--desc TEXT] [--mfg TEXT] [--bus-reported TEXT] [--manufacturer-string TEXT]
//                 [--parent ID] [--stall] [--node-only] [--quiet]
//   qv_pnp remove ID [--quiet]
//   qv_pnp add-many COUNT PREFIX        (present, not announced)
//   qv_pnp wait                         (until the addon's monitor runs its loop; 60 s at most)
//   qv_pnp churn ID MILLISECONDS        (plugs and unplugs ID without pause for that long)
//
// --stall makes the test double's request for the manufacturer string stall until cancelled;
// --node-only registers a device without a USB device interface (an ancestor such as a hub's
// controller); --quiet changes the database without sending WM_DEVICECHANGE.
#include <windows.h>
#include <dbt.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "pnp_database.h"

namespace {

int usage() {
  return 2;
}

// Texts may hold \uXXXX escapes, so that a test can pass any UTF-16 unit, a lone surrogate
// included, which a command line made from UTF-8 cannot carry.
std::wstring unescape(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, L"\\u") == 0 && i + 6 <= text.size()) {
      out += static_cast<wchar_t>(std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::map<std::wstring, std::wstring> options(const std::vector<std::wstring>& args, size_t from,
                                             bool& ok) {
  std::map<std::wstring, std::wstring> found;
  for (size_t i = from; i < args.size(); ++i) {
    const std::wstring& name = args[i];
    if (name == L"--node-only" || name == L"--quiet" || name == L"--stall") {
      found[name] = L"";
    } else if (name.rfind(L"--", 0) == 0 && i + 1 < args.size()) {
      found[name] = unescape(args[++i]);
    } else {
      ok = false;
    }
  }
  return found;
}

// Arrival, removal, arrival, ... of one device, each announced to whatever windows of the addon
// exist at that moment, so that monitors that start and stop meanwhile are told of changes while
// they take their windows down. The device stays registered; only its interface comes and goes,
// as on a replug at the same port.
int churn(const std::wstring& instanceId, ULONGLONG milliseconds) {
  qv::pnp::Device device;
  device.instanceId = instanceId;
  device.description = L"Churn Drive";
  device.manufacturer = L"Churners";
  std::wstring path;
  if (!qv::pnp::addDevice(device, path)) return 1;
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (bool present = true; GetTickCount64() < end; present = !present) {
    if (!qv::pnp::setInterfacePresent(path, present)) return 1;
    const WPARAM event = present ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    // No window between two monitors: a short sleep rather than a busy loop.
    if (qv::pnp::announce(path, event, qv::pnp::addonWindowClass()) == 0) Sleep(1);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == L"wait") {
    return qv::pnp::waitForWindow(qv::pnp::addonWindowClass(), 60000) ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == L"churn") {
    return churn(args[1], std::wcstoull(args[2].c_str(), nullptr, 10));
  }
  if (args.size() < 2) return usage();
  bool ok = true;
  if (args[0] == L"add") {
    auto given = options(args, 2, ok);
    if (!ok) return usage();
    qv::pnp::Device device;
    device.instanceId = args[1];
    device.description = given[L"--desc"];
    device.manufacturer = given[L"--mfg"];
    device.busReported = given[L"--bus-reported"];
    device.manufacturerString = given[L"--manufacturer-string"];
    device.parent = given[L"--parent"];
    device.usbInterface = given.count(L"--node-only") == 0;
    device.stallsManufacturer = given.count(L"--stall") != 0;
    std::wstring path;
    if (!qv::pnp::addDevice(device, path)) return 1;
    if (device.usbInterface && given.count(L"--quiet") == 0) {
      qv::pnp::announce(path, DBT_DEVICEARRIVAL, qv::pnp::addonWindowClass());
    }
    return 0;
  }
  if (args[0] == L"remove") {
    auto given = options(args, 2, ok);
    if (!ok) return usage();
    std::wstring path;
    if (!qv::pnp::removeDevice(args[1], path)) return 1;
    if (given.count(L"--quiet") == 0) {
      qv::pnp::announce(path, DBT_DEVICEREMOVECOMPLETE, qv::pnp::addonWindowClass());
    }
    return 0;
  }
  if (args[0] == L"add-many" && args.size() == 3) {
    const long count = std::wcstol(args[1].c_str(), nullptr, 10);
    for (long i = 0; i < count; ++i) {
      qv::pnp::Device device;
      device.instanceId = args[2] + L"\\" + std::to_wstring(i);
      device.description = L"Device " + std::to_wstring(i);
      device.manufacturer = L"Maker " + std::to_wstring(i);
      std::wstring path;
      if (!qv::pnp::addDevice(device, path)) return 1;
    }
    return 0;
  }
  return usage();
}
