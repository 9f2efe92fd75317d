#include "output.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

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

// A reader is woken once per line: each line reaches the descriptor in one write, which a socket
// that keeps every write a record of its own shows.
TEST(WriteLine, EachLineLeavesInOneWrite) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(ends[0], STDOUT_FILENO), STDOUT_FILENO);
  makeOutputUnbuffered();
  writeLine("rightclick");
  writeLine("true");
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(ends[0]);
  std::vector<std::string> records;
  char record[64];
  ssize_t length = 0;
  while ((length = recv(ends[1], record, sizeof record, MSG_DONTWAIT)) > 0) {
    records.emplace_back(record, static_cast<size_t>(length));
  }
  close(ends[1]);
  EXPECT_EQ(records, (std::vector<std::string>{"rightclick\n", "true\n"}));
}

}  // namespace
