// Whether the reader of a pipe is gone, asked without writing to it: a write of zero bytes would
// reach the reader as a read of zero bytes, which many readers take for the end of the output.
#pragma once

#include <windows.h>

namespace qv::platform {

enum class OutputState { readerThere, readerGone, notAPipe };

// Standard output's handle: a pipe whose other end is closed, or a handle that is closed or
// invalid, has no reader; a file, a console or the null device is not a pipe.
OutputState probeOutput(HANDLE output);

// The errors of a write to a pipe whose reader has gone (ERROR_PIPE_NOT_CONNECTED under Wine).
bool isReaderGoneError(DWORD error);

}  // namespace qv::platform
