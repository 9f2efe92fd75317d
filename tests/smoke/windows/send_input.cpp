// Makes one piece of input through SendInput, as any program on the desktop may: the smoke test's
// injected input on Windows, where Node.js cannot call Win32 itself.
//   smoke_send_input.exe key|leftclick|rightclick|wheel
// key presses and releases F24, which nothing on a test machine acts on; the clicks press and
// release a button where the pointer is; wheel turns the wheel one notch down. Exits with 0 once
// the events went into the input stream, 1 if they did not, 2 on an unknown kind.
#include <windows.h>

#include <cstring>

namespace {

INPUT key(bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_F24;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return input;
}

INPUT mouse(DWORD flags, LONG wheelDelta = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  input.mi.mouseData = static_cast<DWORD>(wheelDelta);
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  INPUT inputs[2]{};
  UINT count = 2;
  if (std::strcmp(argv[1], "key") == 0) {
    inputs[0] = key(true);
    inputs[1] = key(false);
  } else if (std::strcmp(argv[1], "leftclick") == 0) {
    inputs[0] = mouse(MOUSEEVENTF_LEFTDOWN);
    inputs[1] = mouse(MOUSEEVENTF_LEFTUP);
  } else if (std::strcmp(argv[1], "rightclick") == 0) {
    inputs[0] = mouse(MOUSEEVENTF_RIGHTDOWN);
    inputs[1] = mouse(MOUSEEVENTF_RIGHTUP);
  } else if (std::strcmp(argv[1], "wheel") == 0) {
    inputs[0] = mouse(MOUSEEVENTF_WHEEL, -WHEEL_DELTA);
    count = 1;
  } else {
    return 2;
  }
  return SendInput(count, inputs, sizeof(INPUT)) == count ? 0 : 1;
}
