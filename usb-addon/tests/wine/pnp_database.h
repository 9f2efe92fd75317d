// SetupAPI's device database as plug and play keeps it, written by the tests' own programs, and the
// WM_DEVICECHANGE broadcast that announces a change to the windows registered for it.
#pragma once

#include <windows.h>

#include <string>

namespace qv::pnp {

struct Device {
  std::wstring instanceId;          // e.g. USB\VID_1234&PID_5678\SERIAL
  std::wstring description;         // SPDRP_DEVICEDESC ("" leaves it unset)
  std::wstring manufacturer;        // SPDRP_MFG
  std::wstring busReported;         // read by the addon's test double only
  std::wstring manufacturerString;  // read by the addon's test double only
  std::wstring parent;              // read by the addon's test double only
  bool stallsManufacturer = false;  // the test double's request for the string never ends
  bool usbInterface = true;         // a present GUID_DEVINTERFACE_USB_DEVICE interface
};

// Registers the device (or updates one registered before) and, with usbInterface, creates its
// interface and makes it present; `path` receives the interface path.
bool addDevice(const Device& device, std::wstring& path);

// Makes the interface of the device absent, then removes the device from the database, as when it
// is unplugged; `path` receives the interface path it had.
bool removeDevice(const std::wstring& instanceId, std::wstring& path);

// Makes an interface present or absent without touching the device.
bool setInterfacePresent(const std::wstring& path, bool present);

// Sends WM_DEVICECHANGE (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, with the interface path)
// to every message-only window of that class; returns how many received it.
int announce(const std::wstring& path, WPARAM event, const wchar_t* windowClass);

// Waits (up to `timeoutMs`) until a window of that class exists and its thread serves its
// messages: for the addon, until the monitor has finished its first pass and runs its loop.
bool waitForWindow(const wchar_t* windowClass, DWORD timeoutMs);

// The class of the addon's device windows.
const wchar_t* addonWindowClass();

}  // namespace qv::pnp
