#include "output.h"

#include <gtest/gtest.h>

#include <csignal>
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

// The end a write to a pipe without a reader brings, whatever the host left the signal as.
TEST(EndWithoutReader, EndsByTheBrokenPipeSignal) {
  const struct {
    const char* inherited;
    void (*prepare)();
  } cases[] = {
      {"default", [] {}},
      {"ignored", [] { std::signal(SIGPIPE, SIG_IGN); }},
      {"blocked",
       [] {
         sigset_t pipeSignal;
         sigemptyset(&pipeSignal);
         sigaddset(&pipeSignal, SIGPIPE);
         sigprocmask(SIG_BLOCK, &pipeSignal, nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inherited);
    EXPECT_EXIT(
        {
          c.prepare();
          endWithoutReader();
        },
        testing::KilledBySignal(SIGPIPE), "");
  }
}

}  // namespace
