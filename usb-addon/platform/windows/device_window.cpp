#include "device_window.h"

// clang-format off
#include <windows.h>
#include <dbt.h>
#include <initguid.h>
#include <usbiodef.h>
// clang-format on

#include <cwchar>

#include "module_instance.h"

namespace qv::windows {
namespace {

constexpr wchar_t kWindowClass[] = L"QvUsbDeviceNotifications";

bool registerClass(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = procedure;
    description.hInstance = moduleInstance();
    description.lpszClassName = kWindowClass;
    return RegisterClassExW(&description);
  }();
  return atom != 0;
}

// The interface path of a USB device interface change, or none for any other broadcast.
const DEV_BROADCAST_DEVICEINTERFACE_W* usbInterface(LPARAM lParam) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) {
    return nullptr;
  }
  const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  return IsEqualGUID(device->dbcc_classguid, GUID_DEVINTERFACE_USB_DEVICE) ? device : nullptr;
}

std::u16string interfacePath(const DEV_BROADCAST_DEVICEINTERFACE_W* device) {
  // The name runs to its terminating zero, within the size the sender gave.
  const size_t room =
      (device->dbcc_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(wchar_t);
  const auto* name = reinterpret_cast<const char16_t*>(device->dbcc_name);
  size_t length = 0;
  while (length < room && name[length] != u'\0') ++length;
  return std::u16string(name, length);
}

}  // namespace

DeviceWindow::DeviceWindow(DeviceChangeHandler handler) : handler_(std::move(handler)) {
  if (!registerClass(windowProc)) return;
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            moduleInstance(), nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
  notification_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

DeviceWindow::~DeviceWindow() {
  if (notification_ != nullptr) UnregisterDeviceNotification(notification_);
  if (window_ != nullptr) DestroyWindow(window_);
}

const wchar_t* DeviceWindow::className() {
  return kWindowClass;
}

LRESULT CALLBACK DeviceWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE &&
      (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
    auto* self = reinterpret_cast<DeviceWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (const auto* device = usbInterface(lParam); device != nullptr && self != nullptr) {
      self->handler_(wParam == DBT_DEVICEARRIVAL ? DeviceChange::Arrived : DeviceChange::Removed,
                     interfacePath(device));
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qv::windows
