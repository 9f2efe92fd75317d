// Device I/O that cannot hold its thread: each request is overlapped, waited for at most
// kDeviceRequestBoundMs or until its reader is told to stop, and cancelled (CancelIoEx) otherwise.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace qv::windows {

// How long one request to a device may take. A hub answers a descriptor request from a working
// device within milliseconds; a device that stalls its control endpoint would hold the hub driver
// for seconds. Also the longest that stopping waits for a request in flight.
inline constexpr DWORD kDeviceRequestBoundMs = 500;

// Starts one overlapped request on `file` (opened with FILE_FLAG_OVERLAPPED): `issue` calls the
// starting function with the OVERLAPPED and the buffer it is given and returns what that call
// returned.
using RequestIssue = std::function<BOOL(OVERLAPPED* overlapped, BYTE* buffer, DWORD size)>;

// Runs the request with `buffer` as its input and output, and waits for it until it completes,
// the bound passes or `stop` (a manual-reset event; may be null) is set; in the last two cases the
// request is cancelled. True with `transferred` bytes in `buffer` when it completed in time.
bool boundedRequest(HANDLE file, HANDLE stop, std::vector<BYTE>& buffer, DWORD& transferred,
                    const RequestIssue& issue);

}  // namespace qv::windows
