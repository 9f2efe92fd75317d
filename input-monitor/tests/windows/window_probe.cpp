// Stands in for the program where a host's wrapper runs it, to show how the wrapper started it:
// answers "granted" when it was asked to show no window (STARTF_USESHOWWINDOW with SW_HIDE, what
// Node.js sets for `windowsHide`), else "denied", whatever its arguments, then exits with 0. A
// console program started without that flag from a GUI host flashes a console window.
#include <windows.h>

int main() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const bool hidden =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
  const char* answer = hidden ? "granted\n" : "denied\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), answer, hidden ? 8 : 7, &written, nullptr);
  return 0;
}
