#include "output.h"

#include <cstdio>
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
