// The test double of the device queries that Wine cannot answer (it has no USB bus, no hubs and no
// device tree): the bus-reported description, the manufacturer string and the parent are read from
// values that the tests' plug-and-play helper wrote into the device's registry key. A device
// marked to stall gets a request that never ends by itself (a read of a pipe that nobody writes),
// run through the product's own bounded requests, as a device that stalls its control endpoint
// holds the hub's. Everything else in the addon stays the product's own.
#include <string>
#include <vector>

#include "bounded_request.h"
#include "device_queries.h"

namespace qv::windows {
namespace {

// The double's device tree: a node is the index of an instance ID here, plus one.
std::vector<std::u16string> nodes;

// What hubRequestFor puts in HubRequest::port for the double's two kinds of answer.
constexpr ULONG kAnswerGiven = 1;  // the string is in hubPath
constexpr ULONG kStalls = 2;

std::u16string deviceValue(const DeviceHandle& device, const wchar_t* name) {
  HKEY key =
      SetupDiOpenDevRegKey(device.set, device.data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::u16string text;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size > 0) {
    std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) == ERROR_SUCCESS) {
      text = buffer.data();
    }
  }
  RegCloseKey(key);
  return text;
}

// A read that stays pending until it is cancelled.
std::u16string stall(HANDLE stop) {
  static LONG pipes = 0;
  const std::wstring name = L"\\\\.\\pipe\\qv-stalling-device-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(InterlockedIncrement(&pipes));
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE, 1, 0, 64, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return {};
  HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<BYTE> buffer(16);
  DWORD transferred = 0;
  boundedRequest(server, stop, buffer, transferred,
                 [server](OVERLAPPED* overlapped, BYTE* data, DWORD size) {
                   return ReadFile(server, data, size, nullptr, overlapped);
                 });
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
  CloseHandle(server);
  return {};
}

}  // namespace

std::u16string busReportedDescription(const DeviceHandle& device) {
  return deviceValue(device, L"QvBusReportedDeviceDesc");
}

DEVINST parentNode(const DeviceHandle& device) {
  const std::u16string parent = deviceValue(device, L"QvParent");
  if (parent.empty()) return 0;
  nodes.push_back(parent);
  return static_cast<DEVINST>(nodes.size());
}

std::u16string nodeInstanceId(DEVINST node) {
  return node == 0 || node > nodes.size() ? std::u16string() : nodes[node - 1];
}

std::optional<HubRequest> hubRequestFor(const DeviceHandle& device, DEVINST) {
  HubRequest request;
  if (!deviceValue(device, L"QvManufacturerStall").empty()) {
    request.port = kStalls;
    return request;
  }
  request.hubPath = deviceValue(device, L"QvManufacturerString");
  if (request.hubPath.empty()) return std::nullopt;
  request.port = kAnswerGiven;
  return request;
}

std::u16string readManufacturerString(const HubRequest& request, HANDLE stop) {
  return request.port == kStalls ? stall(stop) : request.hubPath;
}

}  // namespace qv::windows
