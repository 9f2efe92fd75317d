// QVWatchOutputReader: the run loop watches standard output when it is a pipe or a socket. poll()
// reports POLLERR on the write end of a pipe whose reader is gone and POLLHUP on a socket whose
// peer is closed, without any events asked for, so the watch costs no wake-up while the reader
// lives.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"
#include "hangup_watch.h"

namespace {

bool hungUp(int fd) {
  pollfd probe{fd, 0, 0};
  return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace

void QVWatchOutputReader(void (*readerGone)(void)) {
  struct stat output {};
  if (fstat(STDOUT_FILENO, &output) != 0) {
    readerGone();  // closed
    return;
  }
  // A file or a terminal has no reader to lose.
  if (!S_ISFIFO(output.st_mode) && !S_ISSOCK(output.st_mode)) return;
  if (hungUp(STDOUT_FILENO)) {
    readerGone();
    return;
  }
  qv::platform::addHangupWatch(STDOUT_FILENO, readerGone);
}
