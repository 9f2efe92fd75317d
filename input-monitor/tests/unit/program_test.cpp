#include "program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "test_support.h"

namespace {

const char* const kModeMessage =
    "QuorvelInputMonitor: missing or invalid --mode (expected: keyboard|mouse)\n";

class Program : public testing::Test {
 protected:
  void SetUp() override { fake_platform::reset(); }

  // Runs the program with stdout fully buffered beforehand, as it is when writing to a pipe, so
  // output only shows if the program unbuffers it.
  int run(Argv arguments) {
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    CapturedOutput captured;
    const int code = runProgram(arguments.argc(), arguments.argv());
    captured.finish();
    out = captured.out();
    err = captured.err();
    return code;
  }

  std::string out;
  std::string err;
};

TEST_F(Program, ProbeWritesOneWordForTheAccessState) {
  struct {
    IOHIDAccessType access;
    const char* line;
  } cases[] = {
      {kIOHIDAccessTypeGranted, "granted\n"},
      {kIOHIDAccessTypeDenied, "denied\n"},
      {kIOHIDAccessTypeUnknown, "unknown\n"},
      {static_cast<IOHIDAccessType>(7), "unknown\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.access);
    fake_platform::reset();
    fake_platform::setAccessAnswer(c.access);
    EXPECT_EQ(run({"QuorvelInputMonitor", "--check"}), 0);
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(err, "");
    EXPECT_EQ(fake_platform::accessRequests(),
              std::vector<IOHIDRequestType>{kIOHIDRequestTypeListenEvent});
  }
}

TEST_F(Program, ProbeTakesPrecedenceOverMode) {
  struct {
    const char* name;
    Argv arguments;
  } cases[] = {
      {"check then mode", {"QuorvelInputMonitor", "--check", "--mode", "mouse"}},
      {"mode then check", {"QuorvelInputMonitor", "--mode", "mouse", "--check"}},
      {"check as the mode's value", {"QuorvelInputMonitor", "--mode", "--check"}},
      {"check as program path", {"--check", "--mode", "keyboard"}},
      {"check among invalid arguments", {"QuorvelInputMonitor", "--mode=mouse", "x", "--check"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_platform::reset();
    fake_platform::setAccessAnswer(kIOHIDAccessTypeDenied);
    EXPECT_EQ(run(c.arguments), 0);
    EXPECT_EQ(out, "denied\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(fake_platform::calls(), std::vector<std::string>{"IOHIDCheckAccess"});
  }
}

TEST_F(Program, MissingOrInvalidModeExitsWithTwoAndTheMessage) {
  struct {
    const char* name;
    Argv arguments;
  } cases[] = {
      {"no arguments", {"QuorvelInputMonitor"}},
      {"empty vector", {}},
      {"value in other case", {"QuorvelInputMonitor", "--mode", "Mouse"}},
      {"value joined by equals", {"QuorvelInputMonitor", "--mode=keyboard"}},
      {"mode as last argument", {"QuorvelInputMonitor", "--mode"}},
      {"mode consumed as value", {"QuorvelInputMonitor", "--mode", "--mode", "mouse"}},
      {"program path is --mode", {"--mode", "keyboard"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_platform::reset();
    EXPECT_EQ(run(c.arguments), 2);
    EXPECT_EQ(err, kModeMessage);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(fake_platform::calls().empty());
  }
}

TEST_F(Program, ValidModeInstallsTheTapWithItsMask) {
  struct {
    const char* name;
    Argv arguments;
    CGEventMask mask;
    const char* lines;
  } cases[] = {
      {"keyboard", {"QuorvelInputMonitor", "--mode", "keyboard"}, 0x400, "true\n"},
      {"mouse", {"QuorvelInputMonitor", "--mode", "mouse"}, 0x40000A, "leftclick\n"},
      {"invalid then keyboard",
       {"QuorvelInputMonitor", "--mode", "x", "--mode", "keyboard"},
       0x400,
       "true\n"},
      {"keyboard then invalid",
       {"QuorvelInputMonitor", "--mode", "keyboard", "--mode", "x"},
       0x400,
       "true\n"},
      {"keyboard then mouse",
       {"QuorvelInputMonitor", "--mode", "keyboard", "--mode", "mouse"},
       0x40000A,
       "leftclick\n"},
      {"unrelated arguments around",
       {"QuorvelInputMonitor", "a", "--mode", "mouse", "b"},
       0x40000A,
       "leftclick\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_platform::reset();
    fake_platform::queueEvent(kCGEventKeyDown);
    fake_platform::queueEvent(kCGEventLeftMouseDown);
    EXPECT_EQ(run(c.arguments), 0);
    ASSERT_TRUE(fake_platform::tapRequest().has_value());
    EXPECT_EQ(fake_platform::tapRequest()->mask, c.mask);
    EXPECT_TRUE(fake_platform::accessRequests().empty());
    // Only the mode's events arrive, and their lines need no flush either.
    EXPECT_EQ(out, c.lines);
    EXPECT_EQ(err, "");
  }
}

TEST_F(Program, RefusedTapExitsWithOne) {
  fake_platform::refuseTap();
  EXPECT_EQ(run({"QuorvelInputMonitor", "--mode", "keyboard"}), 1);
  EXPECT_EQ(err, "QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?)\n");
  EXPECT_EQ(out, "");
}

}  // namespace
