// QVWatchOutputReader on macOS. kqueue's EVFILT_WRITE sets EV_EOF once the reader of a pipe or the
// peer of a socket is gone; a dispatch source on the main queue, which the main thread's run loop
// serves, reads the kqueue when it has news. EV_CLEAR reports each change once rather than all
// the time the pipe has room, so the watch wakes the program only after its reader took data.
// Built by the macOS build only (not compiled on the machines that test the Linux build).
#include <dispatch/dispatch.h>
#include <sys/event.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace {

struct OutputWatch {
  int queue = -1;
  void (*readerGone)(void) = nullptr;
};

OutputWatch watch;

void onQueueNews(void* context) {
  auto* watched = static_cast<OutputWatch*>(context);
  struct kevent news {};
  const struct timespec noWait = {0, 0};
  if (kevent(watched->queue, nullptr, 0, &news, 1, &noWait) > 0 && (news.flags & EV_EOF) != 0) {
    watched->readerGone();
  }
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
  const int queue = kqueue();
  if (queue < 0) return;
  struct kevent change {};
  EV_SET(&change, STDOUT_FILENO, EVFILT_WRITE, EV_ADD | EV_CLEAR, 0, 0, nullptr);
  if (kevent(queue, &change, 1, nullptr, 0, nullptr) < 0) {
    // A pipe whose reader is already gone refuses the filter with EPIPE.
    const bool gone = errno == EPIPE;
    close(queue);
    if (gone) readerGone();
    return;
  }
  watch.queue = queue;
  watch.readerGone = readerGone;
  dispatch_source_t source = dispatch_source_create(
      DISPATCH_SOURCE_TYPE_READ, static_cast<uintptr_t>(queue), 0, dispatch_get_main_queue());
  if (source == nullptr) return;
  // The source lives as long as the process, like the tap's run-loop source.
  dispatch_set_context(source, &watch);
  dispatch_source_set_event_handler_f(source, onQueueNews);
  dispatch_resume(source);
}
