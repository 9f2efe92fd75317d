// Runs a command line in a window station of its own, which no user's input reaches, as a
// service's: what Wine gives a program that is not on the interactive desktop. The command's
// standard streams are this program's; its exit code is this program's.
//   station_host.exe "program args..."
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 100;
  HWINSTA station = CreateWindowStationW(L"qv-service-station", 0, GENERIC_ALL, nullptr);
  if (station == nullptr) return 101;
  HWINSTA own = GetProcessWindowStation();
  // A desktop to run on, created inside the new station.
  if (!SetProcessWindowStation(station)) return 102;
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(own);
  if (desktop == nullptr) return 103;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = const_cast<wchar_t*>(L"qv-service-station\\Default");
  PROCESS_INFORMATION process{};
  std::wstring command = argv[1];
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 104;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 105;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
