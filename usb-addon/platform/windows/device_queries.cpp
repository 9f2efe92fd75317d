// The system's answers: the bus-reported description from the device's property store, the
// parent from the configuration manager, and the manufacturer string through the hub's IOCTLs (as
// a user may issue them, without opening the device itself), each bounded in time.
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
#include <cstring>
#include <vector>

#include "bounded_request.h"
#include "usb_id_names.h"

namespace qv::windows {
namespace {

constexpr UCHAR kStringDescriptorType = 3;
constexpr USHORT kEnglishUnitedStates = 0x0409;
constexpr size_t kMaximumDescriptor = 255;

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

// The path of the hub's device interface, or "" when the node is no hub.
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

// What the hub says is attached at the port now, if it is the device of `request`: connected, and
// with the vendor and product IDs of its instance ID.
std::optional<USB_NODE_CONNECTION_INFORMATION_EX> connectionOf(HANDLE hub, HANDLE stop,
                                                               const HubRequest& request) {
  std::vector<BYTE> buffer(sizeof(USB_NODE_CONNECTION_INFORMATION_EX), 0);
  reinterpret_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(buffer.data())->ConnectionIndex =
      request.port;
  DWORD returned = 0;
  if (!boundedRequest(hub, stop, buffer, returned,
                      [hub](OVERLAPPED* overlapped, BYTE* data, DWORD size) {
                        return DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX,
                                               data, size, data, size, nullptr, overlapped);
                      }) ||
      returned < sizeof(USB_NODE_CONNECTION_INFORMATION_EX)) {
    return std::nullopt;
  }
  USB_NODE_CONNECTION_INFORMATION_EX connection;
  std::memcpy(&connection, buffer.data(), sizeof connection);
  // After a fast replug at the same port another device may be there by now.
  const auto ids = usbIdsOf(request.instanceId);
  if (connection.ConnectionStatus != DeviceConnected || !ids ||
      connection.DeviceDescriptor.idVendor != ids->vendor ||
      connection.DeviceDescriptor.idProduct != ids->product) {
    return std::nullopt;
  }
  return connection;
}

// A string descriptor of the device at `port`, as the hub reads it for us; "" if refused.
std::u16string stringDescriptor(HANDLE hub, HANDLE stop, ULONG port, UCHAR index, USHORT language) {
  std::vector<BYTE> buffer(sizeof(USB_DESCRIPTOR_REQUEST) + kMaximumDescriptor, 0);
  auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer.data());
  request->ConnectionIndex = port;
  request->SetupPacket.bmRequest = 0x80;  // device to host, standard, device
  request->SetupPacket.bRequest = USB_REQUEST_GET_DESCRIPTOR;
  request->SetupPacket.wValue = static_cast<USHORT>((kStringDescriptorType << 8) | index);
  request->SetupPacket.wIndex = language;
  request->SetupPacket.wLength = kMaximumDescriptor;
  DWORD returned = 0;
  if (!boundedRequest(hub, stop, buffer, returned,
                      [hub](OVERLAPPED* overlapped, BYTE* data, DWORD size) {
                        return DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION,
                                               data, size, data, size, nullptr, overlapped);
                      }) ||
      returned < sizeof(USB_DESCRIPTOR_REQUEST) + 2) {
    return {};
  }
  const BYTE* descriptor = buffer.data() + sizeof(USB_DESCRIPTOR_REQUEST);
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
  // Read at once into a buffer that holds any name; the size is asked only for a longer one.
  DEVPROPTYPE type = 0;
  DWORD size = 0;
  std::u16string text(256, u'\0');
  if (!SetupDiGetDevicePropertyW(device.set, device.data, &DEVPKEY_Device_BusReportedDeviceDesc,
                                 &type, reinterpret_cast<BYTE*>(text.data()),
                                 static_cast<DWORD>(text.size() * sizeof(char16_t)), &size, 0)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    text.assign(size / sizeof(char16_t) + 1, u'\0');
    if (!SetupDiGetDevicePropertyW(device.set, device.data, &DEVPKEY_Device_BusReportedDeviceDesc,
                                   &type, reinterpret_cast<BYTE*>(text.data()),
                                   static_cast<DWORD>(text.size() * sizeof(char16_t)), nullptr,
                                   0)) {
      return {};
    }
  }
  if (type != DEVPROP_TYPE_STRING) return {};
  return text.substr(0, text.find(u'\0'));
}

DEVINST parentNode(const DeviceHandle& device) {
  DEVINST parent = 0;
  if (CM_Get_Parent(&parent, device.data->DevInst, 0) != CR_SUCCESS) return 0;
  return parent;
}

std::u16string nodeInstanceId(DEVINST node) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (node == 0 || CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(id));
}

std::optional<HubRequest> hubRequestFor(const DeviceHandle& device, DEVINST hub) {
  if (hub == 0) return std::nullopt;
  HubRequest request;
  request.port = hubPort(device.data->DevInst);
  if (request.port == 0) return std::nullopt;
  request.hubPath = hubInterfacePath(hub);
  if (request.hubPath.empty()) return std::nullopt;
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (!SetupDiGetDeviceInstanceIdW(device.set, device.data, id, MAX_DEVICE_ID_LEN, nullptr)) {
    return std::nullopt;
  }
  request.instanceId = reinterpret_cast<const char16_t*>(id);
  return request;
}

std::u16string readManufacturerString(const HubRequest& request, HANDLE stop) {
  Handle hub(CreateFileW(reinterpret_cast<const wchar_t*>(request.hubPath.c_str()), GENERIC_WRITE,
                         FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!hub.valid()) return {};
  const auto before = connectionOf(hub.get(), stop, request);
  if (!before) return {};
  const UCHAR index = before->DeviceDescriptor.iManufacturer;
  if (index == 0) return {};  // the device has no manufacturer string
  // String descriptor 0 lists the languages; the device's first one is asked for.
  const std::u16string languages = stringDescriptor(hub.get(), stop, request.port, 0, 0);
  const USHORT language = languages.empty() ? kEnglishUnitedStates : languages[0];
  std::u16string text = stringDescriptor(hub.get(), stop, request.port, index, language);
  // Still the same attachment: a replug in between gets another address on the bus.
  const auto after = connectionOf(hub.get(), stop, request);
  if (!after || after->DeviceAddress != before->DeviceAddress) return {};
  return text;
}

}  // namespace qv::windows
