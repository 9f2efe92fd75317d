#include "bounded_request.h"

namespace qv::windows {
namespace {

// What the system may write to until the request has ended: kept together on the heap, so that a
// request whose cancellation never ends leaves it allocated rather than freed under the driver.
struct InFlight {
  OVERLAPPED overlapped{};
  std::vector<BYTE> buffer;
};

}  // namespace

bool boundedRequest(HANDLE file, HANDLE stop, std::vector<BYTE>& buffer, DWORD& transferred,
                    const RequestIssue& issue) {
  transferred = 0;
  auto* request = new InFlight;
  request->buffer = buffer;
  request->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (request->overlapped.hEvent == nullptr) {
    delete request;
    return false;
  }
  const DWORD size = static_cast<DWORD>(request->buffer.size());
  bool completed = false;
  if (issue(&request->overlapped, request->buffer.data(), size)) {
    completed = true;
  } else if (GetLastError() == ERROR_IO_PENDING) {
    const HANDLE waits[] = {request->overlapped.hEvent, stop};
    const DWORD woke =
        WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, kDeviceRequestBoundMs);
    if (woke == WAIT_OBJECT_0) {
      completed = true;
    } else {
      CancelIoEx(file, &request->overlapped);
      // A cancelled request still ends with the driver's completion; until then its memory is
      // the driver's.
      if (WaitForSingleObject(request->overlapped.hEvent, kDeviceRequestBoundMs) != WAIT_OBJECT_0) {
        return false;  // left allocated on purpose (see InFlight)
      }
    }
  }
  if (completed && GetOverlappedResult(file, &request->overlapped, &transferred, FALSE) != FALSE) {
    buffer = request->buffer;
  } else {
    completed = false;
    transferred = 0;
  }
  CloseHandle(request->overlapped.hEvent);
  delete request;
  return completed;
}

}  // namespace qv::windows
