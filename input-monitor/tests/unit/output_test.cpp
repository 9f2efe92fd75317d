#include "output.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"

namespace {

TEST(WriteLine, WritesTheWordAndOneNewlineWithoutWaitingForAFlush) {
  // Start from a fully buffered stream, as a pipe would give, so only the unbuffering can make the
  // bytes visible before a flush.
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  CapturedOutput captured;
  makeOutputUnbuffered();
  writeLine("leftclick");
  writeLine("true");
  writeLine("");
  captured.finish();
  EXPECT_EQ(captured.out(), "leftclick\ntrue\n\n");
  EXPECT_EQ(captured.err(), "");
}

}  // namespace
