#include "output.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

void makeOutputUnbuffered() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// The line leaves in one piece: an unbuffered stream writes each call at once, and a reader
// woken by half a line would only have to wait again for the rest.
void writeLine(const char* word) {
  std::string line(word);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void endWithoutReader() {
#if defined(SIGPIPE) && !defined(_WIN32)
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
