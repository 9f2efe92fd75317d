// A test program over the Linux platform boundary that prints every event its tap delivers with
// the fields a Mac would give it, one line each: "<type> <autorepeat> <continuous> <phase>"
// (fields 8, 88 and 99). The end-to-end suites read it to check the events themselves, not only
// the words the monitor makes of them.
//
// It waits on the tap's fds and on standard input itself, so that the lines "off" and "on" on
// its standard input can switch the tap with CGEventTapEnable; each is acknowledged on standard
// error ("# off", "# on"). End of input ends the program.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "input_backend.h"
#include "platform.h"

namespace {

CGEventRef printEvent(CGEventTapProxy, CGEventType type, CGEventRef event, void*) {
  std::printf(
      "%u %lld %lld %lld\n", type,
      static_cast<long long>(CGEventGetIntegerValueField(event, kCGKeyboardEventAutorepeat)),
      static_cast<long long>(CGEventGetIntegerValueField(event, kCGScrollWheelEventIsContinuous)),
      static_cast<long long>(CGEventGetIntegerValueField(event, kCGScrollWheelEventScrollPhase)));
  std::fflush(stdout);
  return event;
}

// Handles the complete lines read so far; false at end of input.
bool readCommands(CFMachPortRef tap, std::string& pending) {
  char buffer[256];
  const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  if (got <= 0) return false;
  pending.append(buffer, static_cast<size_t>(got));
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    const std::string command = pending.substr(0, end);
    if (command == "off" || command == "on") {
      CGEventTapEnable(tap, command == "on");
      std::fprintf(stderr, "# %s\n", command.c_str());
    }
  }
  return true;
}

}  // namespace

int main() {
  CGEventMask everything = 0;
  for (CGEventType type = kCGEventLeftMouseDown; type <= kCGEventOtherMouseDragged; ++type) {
    everything |= CGEventMaskBit(type);
  }
  CFMachPortRef tap =
      CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                       everything, printEvent, nullptr);
  if (tap == nullptr) {
    std::fprintf(stderr, "tap_probe: no tap\n");
    return 1;
  }
  auto* eventTap = qv::platform::toEventTap(tap);
  std::string pending;
  for (;;) {
    pollfd fds[qv::platform::kEventTapPollFds + 1];
    const int count = qv::platform::eventTapPollFds(eventTap, fds);
    fds[count] = pollfd{STDIN_FILENO, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(count + 1), -1) < 0) continue;
    for (int i = 0; i < count; ++i) qv::platform::dispatchEventTap(eventTap, fds[i]);
    if (fds[count].revents != 0 && !readCommands(tap, pending)) break;
  }
  CFRelease(tap);
  return 0;
}
