/* The benchmark's own bare Win32 reader of left clicks: one low-level mouse hook that writes
 * "leftclick\n" straight from its callback, and nothing else; it ends once a write fails (its
 * reader is gone). The input monitor is measured against it. */
#include <windows.h>

static HANDLE output;

static LRESULT CALLBACK onMouse(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && message == WM_LBUTTONDOWN) {
    DWORD written;
    if (!WriteFile(output, "leftclick\n", 10, &written, NULL)) ExitProcess(1);
  }
  return CallNextHookEx(NULL, code, message, data);
}

int main(void) {
  MSG message;
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!SetWindowsHookExW(WH_MOUSE_LL, onMouse, GetModuleHandleW(NULL), 0)) return 1;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
  }
  return 0;
}
