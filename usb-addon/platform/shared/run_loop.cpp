#include "run_loop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <unordered_set>

#include "cf_string.h"
#include "run_loop_wait.h"

struct __CFRunLoopSource : qv::cf::Object {
  __CFRunLoopSource(int descriptor, std::function<void()> action)
      : Object(qv::cf::kRunLoopSourceTypeId), fd(descriptor), perform(std::move(action)) {}
  const int fd;
  const std::function<void()> perform;
  std::mutex mutex;  // guards signalled and loops
  bool signalled = false;
  std::vector<CFRunLoopRef> loops;
};

struct __CFRunLoop : qv::cf::Object {
  __CFRunLoop() : Object(qv::cf::kRunLoopTypeId), waiter(qv::runloop::createWaiter()) {}
  ~__CFRunLoop() override;
  qv::runloop::Waiter* const waiter;
  std::mutex mutex;  // guards blocks and sources
  std::deque<std::function<void()>> blocks;
  std::vector<CFRunLoopSourceRef> sources;
  std::atomic<int> depth{0};  // nested CFRunLoopRun calls in progress
  std::atomic<bool> stopRequested{false};
};

namespace qv::runloop {
namespace {

// Each thread's loop sits in a thread-specific slot whose destructor ends it with the thread. Not
// in a thread_local object with a destructor: MinGW's emulated thread-local storage frees such an
// object's storage before its destructor runs at thread exit, so the destructor would read freed
// memory (and call through whatever the heap left there) on every monitor thread that ends.
void endLoop(void* loop) {
  delete static_cast<__CFRunLoop*>(loop);
}

pthread_key_t loopKey() {
  static const pthread_key_t key = [] {
    pthread_key_t created;
    pthread_key_create(&created, endLoop);
    return created;
  }();
  return key;
}

CFRunLoopRef threadLoop() {
  return static_cast<CFRunLoopRef>(pthread_getspecific(loopKey()));
}

// Mode constants: statically allocated, so their addresses are fixed before any code runs.
__CFString defaultModeString(registry::StringValue{"kCFRunLoopDefaultMode"});
__CFString commonModesString(registry::StringValue{"kCFRunLoopCommonModes"});

const bool modesMarkedImmortal = [] {
  cf::markImmortal(&defaultModeString);
  cf::markImmortal(&commonModesString);
  return true;
}();

// Loops that exist now. Wake-ups, blocks and stops may come from other threads while a loop's
// thread ends and destroys it: those calls act only under this lock and only on a live loop.
struct LiveLoops {
  std::mutex mutex;
  std::unordered_set<CFRunLoopRef> loops;
};

LiveLoops& liveLoops() {
  static LiveLoops* const instance = new LiveLoops;
  return *instance;
}

template <typename Action>
void withLiveLoop(CFRunLoopRef loop, Action action) {
  LiveLoops& live = liveLoops();
  std::lock_guard<std::mutex> lock(live.mutex);
  if (live.loops.count(loop) != 0) action();
}

bool runsInDefaultMode(CFTypeRef mode) {
  return mode == &defaultModeString || mode == &commonModesString;
}

void wake(CFRunLoopRef loop) {
  wakeWaiter(loop->waiter);
}

bool holds(CFRunLoopRef loop, CFRunLoopSourceRef source) {
  std::lock_guard<std::mutex> lock(loop->mutex);
  return std::find(loop->sources.begin(), loop->sources.end(), source) != loop->sources.end();
}

// Runs the blocks queued so far, one at a time, until the queue is empty or one stops the loop.
void runBlocks(CFRunLoopRef loop) {
  while (!loop->stopRequested) {
    std::function<void()> block;
    {
      std::lock_guard<std::mutex> lock(loop->mutex);
      if (loop->blocks.empty()) return;
      block = std::move(loop->blocks.front());
      loop->blocks.pop_front();
    }
    block();
  }
}

bool takeSignal(CFRunLoopSourceRef source) {
  std::lock_guard<std::mutex> lock(source->mutex);
  const bool signalled = source->signalled;
  source->signalled = false;
  return signalled;
}

bool anySignalled(const std::vector<CFRunLoopSourceRef>& sources) {
  for (CFRunLoopSourceRef source : sources) {
    std::lock_guard<std::mutex> lock(source->mutex);
    if (source->signalled) return true;
  }
  return false;
}

// Sleeps until a wake-up, a signal or a readable descriptor, then fires the sources that are due.
void waitAndFire(CFRunLoopRef loop) {
  std::vector<CFRunLoopSourceRef> sources;
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    sources = loop->sources;
  }
  std::vector<int> descriptors;
  for (CFRunLoopSourceRef source : sources) {
    if (source->fd >= 0) descriptors.push_back(source->fd);
  }
  // A signal that came before this point ends the wait at once; a later one wakes the waiter.
  std::vector<bool> readable;
  waitForEvents(loop->waiter, descriptors, !anySignalled(sources), readable);

  for (CFRunLoopSourceRef source : sources) {
    if (loop->stopRequested) return;
    // A callback may have removed or destroyed a later source: fire only those still held.
    if (!holds(loop, source)) continue;
    bool ready = false;
    for (size_t i = 0; i < descriptors.size(); ++i) {
      if (descriptors[i] == source->fd && readable[i]) ready = true;
    }
    if (takeSignal(source) || ready) source->perform();
  }
}

}  // namespace

CFRunLoopSourceRef createSource(int fd, std::function<void()> perform) {
  return new __CFRunLoopSource(fd, std::move(perform));
}

void destroySource(CFRunLoopSourceRef source) {
  if (source == nullptr) return;
  std::vector<CFRunLoopRef> loops;
  {
    std::lock_guard<std::mutex> lock(source->mutex);
    loops.swap(source->loops);
  }
  for (CFRunLoopRef loop : loops) {
    std::lock_guard<std::mutex> lock(loop->mutex);
    loop->sources.erase(std::remove(loop->sources.begin(), loop->sources.end(), source),
                        loop->sources.end());
  }
  delete source;
}

void signalSource(CFRunLoopSourceRef source) {
  std::lock_guard<std::mutex> lock(source->mutex);
  source->signalled = true;
  for (CFRunLoopRef loop : source->loops) {
    if (loop != threadLoop()) wake(loop);
  }
}

void withdrawSignal(CFRunLoopSourceRef source) {
  std::lock_guard<std::mutex> lock(source->mutex);
  source->signalled = false;
}

}  // namespace qv::runloop

__CFRunLoop::~__CFRunLoop() {
  {
    qv::runloop::LiveLoops& live = qv::runloop::liveLoops();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.loops.erase(this);
  }
  std::vector<CFRunLoopSourceRef> held;
  {
    std::lock_guard<std::mutex> lock(mutex);
    held.swap(sources);
  }
  for (CFRunLoopSourceRef source : held) {
    std::lock_guard<std::mutex> lock(source->mutex);
    source->loops.erase(std::remove(source->loops.begin(), source->loops.end(), this),
                        source->loops.end());
  }
  qv::runloop::destroyWaiter(waiter);
}

extern "C" {

const CFRunLoopMode kCFRunLoopDefaultMode = &qv::runloop::defaultModeString;
const CFRunLoopMode kCFRunLoopCommonModes = &qv::runloop::commonModesString;

CFRunLoopRef CFRunLoopGetCurrent(void) {
  CFRunLoopRef loop = qv::runloop::threadLoop();
  if (loop == nullptr) {
    loop = new __CFRunLoop;
    pthread_setspecific(qv::runloop::loopKey(), loop);
    qv::runloop::LiveLoops& live = qv::runloop::liveLoops();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.loops.insert(loop);
  }
  return loop;
}

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (loop == nullptr || source == nullptr || !qv::runloop::runsInDefaultMode(mode)) return;
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    if (std::find(loop->sources.begin(), loop->sources.end(), source) != loop->sources.end()) {
      return;
    }
    loop->sources.push_back(source);
  }
  std::lock_guard<std::mutex> lock(source->mutex);
  source->loops.push_back(loop);
  // A signal that came while the source was in no loop is delivered now.
  if (source->signalled) qv::runloop::wake(loop);
}

void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (loop == nullptr || source == nullptr || !qv::runloop::runsInDefaultMode(mode)) return;
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    loop->sources.erase(std::remove(loop->sources.begin(), loop->sources.end(), source),
                        loop->sources.end());
  }
  std::lock_guard<std::mutex> lock(source->mutex);
  source->loops.erase(std::remove(source->loops.begin(), source->loops.end(), loop),
                      source->loops.end());
}

void CFRunLoopRun(void) {
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  // A stop belongs to the run it ends: an inner run's stop does not end the outer one.
  const bool outerStop = loop->stopRequested.exchange(false);
  ++loop->depth;
  while (true) {
    qv::runloop::runBlocks(loop);
    if (loop->stopRequested) break;
    qv::runloop::waitAndFire(loop);
    if (loop->stopRequested) break;
  }
  --loop->depth;
  loop->stopRequested = outerStop;
}

void CFRunLoopStop(CFRunLoopRef loop) {
  qv::runloop::withLiveLoop(loop, [loop] {
    if (loop->depth == 0) return;  // only a running loop can be stopped
    loop->stopRequested = true;
    qv::runloop::wake(loop);
  });
}

void CFRunLoopWakeUp(CFRunLoopRef loop) {
  qv::runloop::withLiveLoop(loop, [loop] { qv::runloop::wake(loop); });
}

}  // extern "C"

void CFRunLoopPerformBlock(CFRunLoopRef loop, CFTypeRef mode, std::function<void()> block) {
  if (!block || !qv::runloop::runsInDefaultMode(mode)) return;
  qv::runloop::withLiveLoop(loop, [loop, &block] {
    std::lock_guard<std::mutex> lock(loop->mutex);
    loop->blocks.push_back(std::move(block));
  });
}
