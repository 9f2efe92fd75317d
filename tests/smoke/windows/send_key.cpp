// Presses and releases F24 through SendInput, as any program on the desktop may: the smoke test's
// injected key press on Windows, where Node.js cannot call Win32 itself. Exits with 0 once both
// events went into the input stream, else with 1.
#include <windows.h>

int main() {
  INPUT inputs[2]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_F24;
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
}
