// The system's answers: the bus-reported description from the device's property store, the
// manufacturer string through the hub's IOCTLs (as a user may issue them, without opening the
// device itself), and the parent from the configuration manager.
#include "device_queries.h"

// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
#include <initguid.h>
#include <devpkey.h>
#include <usbioctl.h>
#include <usbiodef.h>
// clang-format on

#include <algorithm>
#include <vector>

namespace qv::windows {
namespace {

constexpr UCHAR kStringDescriptorType = 3;
constexpr USHORT kEnglishUnitedStates = 0x0409;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The path of the hub's device interface, or "" when the parent is no hub.
std::u16string hubInterfacePath(DEVINST hub) {
  wchar_t hubId[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(hub, hubId, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  GUID hubInterface = GUID_DEVINTERFACE_USB_HUB;
  ULONG length = 0;
  if (CM_Get_Device_Interface_List_SizeW(&length, &hubInterface, hubId,
                                         CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS ||
      length <= 1) {
    return {};
  }
  std::vector<wchar_t> list(length);
  if (CM_Get_Device_Interface_ListW(&hubInterface, hubId, list.data(), length,
                                    CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS) {
    return {};
  }
  return std::u16string(reinterpret_cast<const char16_t*>(list.data()));  // the first path
}

// The port of the hub that the device is attached to: its address on the hub's bus.
ULONG hubPort(DEVINST device) {
  ULONG port = 0;
  ULONG size = sizeof port;
  ULONG type = 0;
  if (CM_Get_DevNode_Registry_PropertyW(device, CM_DRP_ADDRESS, &type, &port, &size, 0) !=
      CR_SUCCESS) {
    return 0;
  }
  return port;
}

// A string descriptor of the device at `port`, as the hub reads it for us; "" if refused.
std::u16string stringDescriptor(HANDLE hub, ULONG port, UCHAR index, USHORT language) {
  constexpr size_t kMaximumDescriptor = 255;
  std::vector<UCHAR> buffer(sizeof(USB_DESCRIPTOR_REQUEST) + kMaximumDescriptor, 0);
  auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer.data());
  request->ConnectionIndex = port;
  request->SetupPacket.bmRequest = 0x80;  // device to host, standard, device
  request->SetupPacket.bRequest = USB_REQUEST_GET_DESCRIPTOR;
  request->SetupPacket.wValue = static_cast<USHORT>((kStringDescriptorType << 8) | index);
  request->SetupPacket.wIndex = language;
  request->SetupPacket.wLength = kMaximumDescriptor;
  DWORD returned = 0;
  if (!DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer.data(),
                       static_cast<DWORD>(buffer.size()), buffer.data(),
                       static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
      returned < sizeof(USB_DESCRIPTOR_REQUEST) + 2) {
    return {};
  }
  const UCHAR* descriptor = buffer.data() + sizeof(USB_DESCRIPTOR_REQUEST);
  const size_t length = std::min<size_t>(descriptor[0], returned - sizeof(USB_DESCRIPTOR_REQUEST));
  if (descriptor[1] != kStringDescriptorType || length < 2) return {};
  std::u16string text((length - 2) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {  // little-endian UTF-16 units
    text[i] = static_cast<char16_t>(descriptor[2 + 2 * i] | (descriptor[3 + 2 * i] << 8));
  }
  return text;
}

}  // namespace

std::u16string busReportedDescription(const DeviceHandle& device) {
  DEVPROPTYPE type = 0;
  DWORD size = 0;
  SetupDiGetDevicePropertyW(device.set, device.data, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                            nullptr, 0, &size, 0);
  if (size == 0) return {};
  std::u16string text(size / sizeof(char16_t) + 1, u'\0');
  if (!SetupDiGetDevicePropertyW(device.set, device.data, &DEVPKEY_Device_BusReportedDeviceDesc,
                                 &type, reinterpret_cast<BYTE*>(text.data()),
                                 static_cast<DWORD>(text.size() * sizeof(char16_t)), nullptr, 0) ||
      type != DEVPROP_TYPE_STRING) {
    return {};
  }
  return text.substr(0, text.find(u'\0'));
}

std::u16string manufacturerString(const DeviceHandle& device) {
  DEVINST hub = 0;
  if (CM_Get_Parent(&hub, device.data->DevInst, 0) != CR_SUCCESS) return {};
  const ULONG port = hubPort(device.data->DevInst);
  const std::u16string path = hubInterfacePath(hub);
  if (port == 0 || path.empty()) return {};
  Handle hubFile(CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_WRITE,
                             FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!hubFile.valid()) return {};

  USB_NODE_CONNECTION_INFORMATION_EX connection{};
  connection.ConnectionIndex = port;
  DWORD returned = 0;
  if (!DeviceIoControl(hubFile.get(), IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, &connection,
                       sizeof connection, &connection, sizeof connection, &returned, nullptr)) {
    return {};
  }
  const UCHAR index = connection.DeviceDescriptor.iManufacturer;
  if (index == 0) return {};  // the device has no manufacturer string
  // String descriptor 0 lists the languages; the device's first one is asked for.
  const std::u16string languages = stringDescriptor(hubFile.get(), port, 0, 0);
  const USHORT language = languages.empty() ? kEnglishUnitedStates : languages[0];
  return stringDescriptor(hubFile.get(), port, index, language);
}

std::u16string parentInstanceId(const DeviceHandle& device) {
  DEVINST parent = 0;
  if (CM_Get_Parent(&parent, device.data->DevInst, 0) != CR_SUCCESS) return {};
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(id));
}

}  // namespace qv::windows
