// The program's watch of its standard output's reader (QVWatchOutputReader), alone: a hosted Mac
// refuses the program its event tap, so the program itself never gets to run its loop there.
// Writes "watching", then runs the main run loop as the program does; exits with 3 once the watch
// reports the reader gone. Nothing else ends it.
#include <unistd.h>

#include "platform.h"

int main() {
  QVWatchOutputReader([] { _exit(3); });
  static const char kLine[] = "watching\n";
  if (write(STDOUT_FILENO, kLine, sizeof kLine - 1) < 0) return 1;
  CFRunLoopRun();
  return 0;
}
