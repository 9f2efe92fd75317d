#include "output.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(_WIN32)
// Windows' C runtime writes a block to an unbuffered stream in two pieces when its length is odd
// (all but the last byte, then that byte). There standard output holds one line at a time
// instead and is emptied after each: every line is one write, and it leaves at once.
char lineBuffer[64];
constexpr bool kEmptiedPerLine = true;
#else
constexpr bool kEmptiedPerLine = false;
#endif

}  // namespace

void makeOutputUnbuffered() {
#if defined(_WIN32)
  std::setvbuf(stdout, lineBuffer, _IOFBF, sizeof lineBuffer);
#else
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#endif
}

// The line leaves in one piece: one write per call (see makeOutputUnbuffered), and a reader
// woken by half a line would only have to wait again for the rest. The words are short, so the
// line is put together on the stack: a word costs no allocation.
bool writeLine(const char* word) {
  char line[32];
  const std::size_t length = std::strlen(word);
  bool written;
  if (length < sizeof line) {
    std::memcpy(line, word, length);
    line[length] = '\n';
    written = std::fwrite(line, 1, length + 1, stdout) == length + 1;
  } else {
    written = std::fwrite(word, 1, length, stdout) == length && std::fputc('\n', stdout) != EOF;
  }
  // Where the stream holds the line, emptying it is the write, and the one that can fail.
  if (kEmptiedPerLine && std::fflush(stdout) != 0) written = false;
  return written;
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
