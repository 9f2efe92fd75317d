#include "output.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

void makeOutputUnbuffered() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void writeLine(const char* word) {
  std::fputs(word, stdout);
  std::fputc('\n', stdout);
}

void endWithoutReader() {
#if defined(SIGPIPE)
  // A host may leave the signal ignored or blocked; the end must not depend on it.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
  std::raise(SIGPIPE);
#endif
  std::_Exit(1);
}
