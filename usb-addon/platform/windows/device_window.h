// A message-only window of the monitor thread that the system tells of USB device interfaces
// arriving and going away (RegisterDeviceNotification for GUID_DEVINTERFACE_USB_DEVICE, delivered
// as WM_DEVICECHANGE). Its messages are dispatched by the run loop of the thread that created it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qv::windows {

enum class DeviceChange { Arrived, Removed };

// What the window hands on: the change and the interface path, on the window's thread.
using DeviceChangeHandler = std::function<void(DeviceChange, const std::u16string& path)>;

class DeviceWindow {
 public:
  // Creates the window and registers it; check with registered().
  explicit DeviceWindow(DeviceChangeHandler handler);
  ~DeviceWindow();
  DeviceWindow(const DeviceWindow&) = delete;
  DeviceWindow& operator=(const DeviceWindow&) = delete;

  bool registered() const { return notification_ != nullptr; }

  // The class name by which other programs find such windows (HWND_MESSAGE).
  static const wchar_t* className();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  DeviceChangeHandler handler_;
  HWND window_ = nullptr;
  HDEVNOTIFY notification_ = nullptr;
};

}  // namespace qv::windows
