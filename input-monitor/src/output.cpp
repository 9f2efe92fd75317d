#include "output.h"

#include <cstdio>

void makeOutputUnbuffered() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void writeLine(const char* word) {
  std::fputs(word, stdout);
  std::fputc('\n', stdout);
}
