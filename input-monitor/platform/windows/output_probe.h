// Whether the reader of a pipe is gone, asked without writing to it: a write of zero bytes would
// reach the reader as a read of zero bytes, which many readers take for the end of the output.
#pragma once

#include <windows.h>

namespace qv::platform {

// unknowable: a pipe that tells nothing of its other end (under Wine, a Linux pipe); only a
// write to it can show that the reader is gone.
enum class OutputState { readerThere, readerGone, notAPipe, unknowable };

// Standard output's handle: a pipe whose other end is closed, or a handle that is closed or
// invalid, has no reader; a file, a console or the null device is not a pipe.
OutputState probeOutput(HANDLE output);

// The errors of a write to a pipe whose reader has gone (ERROR_PIPE_NOT_CONNECTED under Wine).
bool isReaderGoneError(DWORD error);

}  // namespace qv::platform
