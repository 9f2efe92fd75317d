// Standard output and standard error carry exactly the bytes the program writes: the C library's
// text mode would put "\r" before every "\n". Linked into the program itself, so that it is in
// place before main runs, for every kind of run.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

void setBinary(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  // A stream without a handle (a program started without one) has a negative descriptor.
  if (descriptor >= 0) _setmode(descriptor, _O_BINARY);
}

struct BinaryStreams {
  BinaryStreams() {
    setBinary(stdout);
    setBinary(stderr);
  }
} binaryStreams;

}  // namespace
