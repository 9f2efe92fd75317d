// Runs a command line with its standard output on a Windows pipe, reads it for a while, then
// closes the pipe's reading end, as a host does that has gone. Prints the command's exit code
// and how long after the close it ended, or "running" if it still ran 10 seconds later:
//   pipe_host.exe <milliseconds to read> "program args..."   ->   "exit 1 after 1015 ms"
// What the command wrote meanwhile goes to this program's standard error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Copies what arrives on `pipe` to standard error until the deadline.
void readUntil(HANDLE pipe, ULONGLONG deadline) {
  char buffer[256];
  while (GetTickCount64() < deadline) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return;
    if (available == 0) {
      Sleep(20);
      continue;
    }
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) return;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), buffer, got, &written, nullptr);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 100;
  const ULONGLONG readMs = std::wcstoull(argv[1], nullptr, 10);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!CreatePipe(&reading, &writing, &inherit, 0)) return 101;
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writing;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring command = argv[2];
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 102;
  }
  CloseHandle(writing);
  readUntil(reading, GetTickCount64() + readMs);
  CloseHandle(reading);
  const ULONGLONG closed = GetTickCount64();
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    std::printf("running\n");
    TerminateProcess(process.hProcess, 99);
    return 0;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit %lu after %llu ms\n", code, GetTickCount64() - closed);
  return 0;
}
