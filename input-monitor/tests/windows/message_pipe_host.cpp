// Runs a command line with its standard output on a message-mode pipe, on which every WriteFile
// of the command arrives as a message of its own, and prints each message it reads on a line of
// its own, "\n" and "\r" shown as those two characters, until COUNT messages have come or the
// command has ended; then ends the command:
//   message_pipe_host.exe COUNT "program args..."   ->   true\n  (once per message)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void printMessage(const char* data, DWORD size) {
  std::string shown;
  for (DWORD i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      shown += "\\n";
    } else if (data[i] == '\r') {
      shown += "\\r";
    } else {
      shown += data[i];
    }
  }
  std::printf("%s\n", shown.c_str());
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 100;
  const unsigned long count = std::wcstoul(argv[1], nullptr, 10);
  wchar_t name[64];
  std::swprintf(name, 64, L"\\\\.\\pipe\\qv-message-host-%lu", GetCurrentProcessId());
  HANDLE reading = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096,
                                    4096, 0, nullptr);
  if (reading == INVALID_HANDLE_VALUE) return 101;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE writing =
      CreateFileW(name, GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writing == INVALID_HANDLE_VALUE) return 102;
  if (!ConnectNamedPipe(reading, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 103;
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
    return 104;
  }
  CloseHandle(writing);
  char message[4096];
  for (unsigned long got = 0; got < count; ++got) {
    DWORD size = 0;
    // Ends once the command has ended and its end of the pipe is closed.
    if (!ReadFile(reading, message, sizeof message, &size, nullptr)) break;
    printMessage(message, size);
  }
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  return 0;
}
