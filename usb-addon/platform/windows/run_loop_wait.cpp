// The run loop's sleep on Windows: the thread's message queue. Each loop owns a message-only
// window; a wake-up (a stop, a block queued from another thread) is a message posted to it. While
// the loop waits it dispatches every message of its thread, so the windows of the thread's sources
// (device notifications) are served by this same loop.
#include <windows.h>

#include <atomic>

#include "module_instance.h"
#include "run_loop_wait.h"

namespace qv::runloop {
namespace {

constexpr wchar_t kWindowClass[] = L"QvUsbRunLoop";
constexpr UINT kWakeMessage = WM_APP + 1;

LRESULT CALLBACK wakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWakeMessage) return 0;  // its arrival has already ended the wait
  return DefWindowProcW(window, message, wParam, lParam);
}

ATOM windowClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = wakeWindowProc;
    description.hInstance = windows::moduleInstance();
    description.lpszClassName = kWindowClass;
    return RegisterClassExW(&description);
  }();
  return atom;
}

}  // namespace

struct Waiter {
  HWND window = nullptr;
  // One wake-up message in the queue is enough; more would only fill it.
  std::atomic<bool> wakePosted{false};
};

Waiter* createWaiter() {
  auto* waiter = new Waiter;
  if (windowClass() != 0) {
    waiter->window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     windows::moduleInstance(), nullptr);
  }
  return waiter;
}

void destroyWaiter(Waiter* waiter) {
  if (waiter->window != nullptr) DestroyWindow(waiter->window);
  delete waiter;
}

void wakeWaiter(Waiter* waiter) {
  if (waiter->window == nullptr || waiter->wakePosted.exchange(true)) return;
  if (!PostMessageW(waiter->window, kWakeMessage, 0, 0)) waiter->wakePosted = false;
}

void waitForEvents(Waiter* waiter, const std::vector<int>& descriptors, bool sleep,
                   std::vector<bool>& readable) {
  readable.assign(descriptors.size(), false);
  // Returns for messages posted or sent to this thread, also those already seen but not taken.
  if (sleep) MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  // Cleared before the queue is emptied: a wake-up after this point posts a message anew.
  waiter->wakePosted = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace qv::runloop
