#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform.h"
#include "run_loop.h"

namespace {

// Runs CFRunLoopRun on a thread of its own and hands out its run loop once the loop is running.
class LoopThread {
 public:
  LoopThread() {
    thread_ = std::thread([this] {
      CFRunLoopRef loop = CFRunLoopGetCurrent();
      // Published from inside the running loop, so the loop is known to run (or sleep).
      CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode,
                            [this, loop] { running_.set_value(loop); });
      CFRunLoopRun();
    });
    id_ = thread_.get_id();
    loop_ = running_.get_future().get();
  }
  ~LoopThread() {
    if (thread_.joinable()) stopAndJoin();
  }
  void stopAndJoin() {
    scheduleRunLoopStop(loop_);
    thread_.join();
  }
  // Adds the source from the loop's own thread, as the monitor does, and returns once it is on.
  void addSource(CFRunLoopSourceRef source) {
    std::promise<void> added;
    CFRunLoopPerformBlock(loop_, kCFRunLoopDefaultMode, [&] {
      CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
      added.set_value();
    });
    CFRunLoopWakeUp(loop_);
    added.get_future().get();
  }
  CFRunLoopRef loop() const { return loop_; }
  std::thread::id id() const { return id_; }

 private:
  std::promise<CFRunLoopRef> running_;
  std::thread thread_;
  std::thread::id id_;
  CFRunLoopRef loop_ = nullptr;
};

TEST(RunLoop, IsOnePerThreadAndStable) {
  CFRunLoopRef mine = CFRunLoopGetCurrent();
  EXPECT_EQ(CFRunLoopGetCurrent(), mine);
  CFRunLoopRef other = nullptr;
  std::thread([&] { other = CFRunLoopGetCurrent(); }).join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, mine);
}

TEST(RunLoop, StopScheduledBeforeTheLoopRunsEndsItAsSoonAsItRuns) {
  std::vector<int> order;
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode, [&] { order.push_back(1); });
  scheduleRunLoopStop(loop);
  CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode, [&] { order.push_back(3); });
  CFRunLoopRun();
  EXPECT_EQ(order, (std::vector<int>{1}));
  // The block behind the stop waits for the next run.
  scheduleRunLoopStop(loop);
  CFRunLoopRun();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(RunLoop, StopWhileNotRunningIsNotKept) {
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRunLoopStop(loop);
  bool ran = false;
  CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode, [&] {
    ran = true;
    CFRunLoopStop(CFRunLoopGetCurrent());
  });
  CFRunLoopRun();
  EXPECT_TRUE(ran);
}

TEST(RunLoop, BlockFromAnotherThreadWakesASleepingLoopAndRunsOnIt) {
  LoopThread loopThread;
  std::promise<std::thread::id> ranOn;
  CFRunLoopPerformBlock(loopThread.loop(), kCFRunLoopDefaultMode,
                        [&] { ranOn.set_value(std::this_thread::get_id()); });
  CFRunLoopWakeUp(loopThread.loop());
  EXPECT_EQ(ranOn.get_future().get(), loopThread.id());
  loopThread.stopAndJoin();
}

TEST(RunLoop, ManyStopsFromOtherThreadsEachEndOneRun) {
  for (int i = 0; i < 50; ++i) {
    LoopThread loopThread;
    std::thread([&] { loopThread.stopAndJoin(); }).join();
  }
}

// A source that counts how often it fires and on which thread, and can stop its loop.
struct CountingSource {
  explicit CountingSource(int fd = -1)
      : source(qv::runloop::createSource(fd, [this] { fire(); })) {}
  ~CountingSource() { qv::runloop::destroySource(source); }
  void fire() {
    if (readFd >= 0) {
      char byte = 0;
      EXPECT_EQ(read(readFd, &byte, 1), 1);
    }
    threads.push_back(std::this_thread::get_id());
    fired.set_value();
  }
  CFRunLoopSourceRef source;
  int readFd = -1;
  std::vector<std::thread::id> threads;
  std::promise<void> fired;
};

TEST(RunLoop, SignalledSourceFiresOnItsLoopThread) {
  LoopThread loopThread;
  CountingSource counting;
  loopThread.addSource(counting.source);
  qv::runloop::signalSource(counting.source);
  counting.fired.get_future().get();
  loopThread.stopAndJoin();
  EXPECT_EQ(counting.threads, (std::vector<std::thread::id>{loopThread.id()}));
}

TEST(RunLoop, SourceFiresWhenItsDescriptorIsReadable) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  LoopThread loopThread;
  CountingSource counting(fds[0]);
  counting.readFd = fds[0];
  loopThread.addSource(counting.source);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  counting.fired.get_future().get();
  loopThread.stopAndJoin();
  EXPECT_EQ(counting.threads.size(), 1u);
  close(fds[0]);
  close(fds[1]);
}

TEST(RunLoop, SignalBeforeTheSourceIsAddedFiresOnceAdded) {
  CountingSource counting;
  qv::runloop::signalSource(counting.source);
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRunLoopAddSource(loop, counting.source, kCFRunLoopDefaultMode);
  std::future<void> fired = counting.fired.get_future();
  std::thread stopper([&] {
    fired.wait();
    scheduleRunLoopStop(loop);
  });
  CFRunLoopRun();
  stopper.join();
  CFRunLoopRemoveSource(loop, counting.source, kCFRunLoopDefaultMode);
  EXPECT_EQ(counting.threads.size(), 1u);
}

}  // namespace
