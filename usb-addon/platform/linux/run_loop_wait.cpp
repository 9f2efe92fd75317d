// The run loop's sleep on Linux: poll() on an eventfd (for wake-ups) and on the sources'
// descriptors, without periodic wake-ups.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "run_loop_wait.h"

namespace qv::runloop {

struct Waiter {
  int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

Waiter* createWaiter() {
  return new Waiter;
}

void destroyWaiter(Waiter* waiter) {
  close(waiter->wakeFd);
  delete waiter;
}

void wakeWaiter(Waiter* waiter) {
  const uint64_t one = 1;
  while (write(waiter->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void waitForEvents(Waiter* waiter, const std::vector<int>& descriptors, bool sleep,
                   std::vector<bool>& readable) {
  std::vector<pollfd> fds{{waiter->wakeFd, POLLIN, 0}};
  for (int fd : descriptors) fds.push_back({fd, POLLIN, 0});
  readable.assign(descriptors.size(), false);
  if (poll(fds.data(), fds.size(), sleep ? -1 : 0) < 0) return;  // EINTR: look again
  if (fds[0].revents != 0) {
    uint64_t count = 0;
    while (read(waiter->wakeFd, &count, sizeof count) > 0) {
    }
  }
  for (size_t i = 0; i < descriptors.size(); ++i) readable[i] = fds[i + 1].revents != 0;
}

}  // namespace qv::runloop
