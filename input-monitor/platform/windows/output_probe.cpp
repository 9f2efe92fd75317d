#include "output_probe.h"

namespace qv::platform {
namespace {

// NtQueryInformationFile with FilePipeLocalInformation, as documented for drivers: the state of
// our end of a pipe, which a write-only end answers too.
struct PipeLocalInformation {
  ULONG namedPipeType;
  ULONG namedPipeConfiguration;
  ULONG maximumInstances;
  ULONG currentInstances;
  ULONG inboundQuota;
  ULONG readDataAvailable;
  ULONG outboundQuota;
  ULONG writeQuotaAvailable;
  ULONG namedPipeState;
  ULONG namedPipeEnd;
};
struct IoStatusBlock {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};
constexpr int kFilePipeLocalInformation = 24;
constexpr ULONG kPipeDisconnectedState = 1;
constexpr ULONG kPipeClosingState = 4;
using QueryInformationFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);

QueryInformationFile queryInformationFile() {
  static const auto query = reinterpret_cast<QueryInformationFile>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  return query;
}

// The state of our end of the pipe: gone, there, or unknowable when the system cannot say.
OutputState pipeState(HANDLE pipe) {
  QueryInformationFile query = queryInformationFile();
  if (query == nullptr) return OutputState::unknowable;
  PipeLocalInformation information{};
  IoStatusBlock status{};
  if (query(pipe, &status, &information, sizeof information, kFilePipeLocalInformation) < 0) {
    return OutputState::unknowable;
  }
  const bool gone = information.namedPipeState == kPipeClosingState ||
                    information.namedPipeState == kPipeDisconnectedState;
  return gone ? OutputState::readerGone : OutputState::readerThere;
}

}  // namespace

bool isReaderGoneError(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

OutputState probeOutput(HANDLE output) {
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return OutputState::readerGone;
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(output);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return OutputState::readerGone;
  if (type != FILE_TYPE_PIPE) return OutputState::notAPipe;
  // Peeking needs read access, which the end a reader hands out for writing often has too.
  DWORD available = 0;
  if (PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr)) {
    // The peek answers for a pipe whose reader is there; the state may still say it is closing.
    const OutputState state = pipeState(output);
    return state == OutputState::readerGone ? state : OutputState::readerThere;
  }
  if (isReaderGoneError(GetLastError())) return OutputState::readerGone;
  return pipeState(output);
}

}  // namespace qv::platform
