// QVWatchOutputReader on Windows.
#include "output_watch.h"

#include <windows.h>

#include <cstdio>

#include "output_probe.h"
#include "periodic_checks.h"
#include "platform.h"

namespace qv::platform {
namespace {

void (*endForGoneReader)(void) = nullptr;

void checkReader(void* = nullptr) {
  if (probeOutput(GetStdHandle(STD_OUTPUT_HANDLE)) == OutputState::readerGone) {
    endForGoneReader();
  }
}

}  // namespace

void noticeFailedOutput() {
  if (endForGoneReader == nullptr || !std::ferror(stdout)) return;
  // The C library's failed write left the system's error behind.
  const DWORD error = GetLastError();
  std::clearerr(stdout);
  if (isReaderGoneError(error)) endForGoneReader();
  checkReader();
}

}  // namespace qv::platform

void QVWatchOutputReader(void (*readerGone)(void)) {
  using namespace qv::platform;
  endForGoneReader = readerGone;
  switch (probeOutput(GetStdHandle(STD_OUTPUT_HANDLE))) {
    case OutputState::readerGone:
      readerGone();
      return;
    case OutputState::notAPipe:
      return;  // a file or a console has no reader to lose
    case OutputState::unknowable:
      return;  // asking again would tell nothing: a failed write tells
    case OutputState::readerThere:
      addPeriodicCheck(checkReader, nullptr);
      return;
  }
}
