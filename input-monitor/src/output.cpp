#include "output.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void makeOutputUnbuffered() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// The line leaves in one piece: an unbuffered stream writes each call at once, and a reader
// woken by half a line would only have to wait again for the rest. The words are short, so the
// line is put together on the stack: a word costs no allocation.
bool writeLine(const char* word) {
  char line[32];
  const std::size_t length = std::strlen(word);
  if (length < sizeof line) {
    std::memcpy(line, word, length);
    line[length] = '\n';
    return std::fwrite(line, 1, length + 1, stdout) == length + 1;
  }
  return std::fwrite(word, 1, length, stdout) == length && std::fputc('\n', stdout) != EOF;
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
