#include "fake_platform.h"

#include <deque>
#include <memory>

// The fake's objects: only their addresses matter.
struct __CFAllocator {
  int unused;
};
struct __CFString {
  const char* name;
};
struct __CFMachPort {
  int unused;
};
struct __CFRunLoop {
  int unused;
};
struct __CFRunLoopSource {
  int unused;
};

namespace {

__CFAllocator defaultAllocator{};
const __CFString defaultMode{"kCFRunLoopDefaultMode"};
const __CFString commonModes{"kCFRunLoopCommonModes"};
__CFMachPort port{};
__CFRunLoop mainLoop{};
__CFRunLoopSource source{};

struct State {
  bool refuseTap = false;
  bool refuseSource = false;
  IOHIDAccessType accessAnswer = kIOHIDAccessTypeGranted;
  std::deque<std::unique_ptr<fake_platform::ScriptedEvent>> queued;
  // Events stay alive after their run so the addresses a test reads back stay distinct.
  std::vector<std::unique_ptr<fake_platform::ScriptedEvent>> processed;

  std::vector<std::string> calls;
  std::optional<fake_platform::TapRequest> tapRequest;
  std::optional<fake_platform::SourceRequest> sourceRequest;
  bool tapCreated = false;
  bool sourceCreated = false;
  bool tapEnabled = false;
  std::vector<fake_platform::SourceAddition> sourceAdditions;
  std::vector<bool> tapEnableCalls;
  std::vector<CFTypeRef> released;
  std::vector<fake_platform::Delivery> deliveries;
  std::size_t undelivered = 0;
  std::vector<IOHIDRequestType> accessRequests;
  void (*readerGone)(void) = nullptr;
};

State& state() {
  static State instance;
  return instance;
}

bool isTapDisabledNotification(CGEventType type) {
  return type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput;
}

bool sourceIsOnCurrentLoop() {
  for (const fake_platform::SourceAddition& addition : state().sourceAdditions) {
    if (addition.loop == &mainLoop && addition.source == &source) return true;
  }
  return false;
}

bool inTapMask(CGEventType type) {
  return type < 64 && (state().tapRequest->mask & CGEventMaskBit(type)) != 0;
}

}  // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = &defaultAllocator;
const CFRunLoopMode kCFRunLoopDefaultMode = &defaultMode;
const CFRunLoopMode kCFRunLoopCommonModes = &commonModes;

void CFRelease(CFTypeRef cf) {
  state().calls.push_back("CFRelease");
  state().released.push_back(cf);
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef tapPort,
                                                 CFIndex order) {
  State& s = state();
  s.calls.push_back("CFMachPortCreateRunLoopSource");
  s.sourceRequest = fake_platform::SourceRequest{allocator, tapPort, order};
  if (s.refuseSource || tapPort != &port) return nullptr;
  s.sourceCreated = true;
  return &source;
}

CFRunLoopRef CFRunLoopGetCurrent(void) {
  state().calls.push_back("CFRunLoopGetCurrent");
  return &mainLoop;
}

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef added, CFRunLoopMode mode) {
  state().calls.push_back("CFRunLoopAddSource");
  state().sourceAdditions.push_back({loop, added, mode});
}

void CFRunLoopRun(void) {
  State& s = state();
  s.calls.push_back("CFRunLoopRun");
  while (!s.queued.empty()) {
    s.processed.push_back(std::move(s.queued.front()));
    s.queued.pop_front();
    fake_platform::ScriptedEvent* event = s.processed.back().get();
    const bool notification = isTapDisabledNotification(event->type);
    if (notification) {
      s.tapEnabled = false;
    } else if (!s.tapCreated || !s.tapEnabled || !sourceIsOnCurrentLoop() ||
               !inTapMask(event->type)) {
      ++s.undelivered;
      continue;
    }
    const fake_platform::TapRequest& tap = *s.tapRequest;
    CGEventRef given = event->ref();
    CGEventRef returned = tap.callback(nullptr, event->type, given, tap.userInfo);
    s.deliveries.push_back({event->type, given, returned, event->fieldsRead});
  }
}

CFMachPortRef CGEventTapCreate(CGEventTapLocation location, CGEventTapPlacement placement,
                               CGEventTapOptions options, CGEventMask mask,
                               CGEventTapCallBack callback, void* userInfo) {
  State& s = state();
  s.calls.push_back("CGEventTapCreate");
  s.tapRequest = fake_platform::TapRequest{location, placement, options, mask, callback, userInfo};
  if (s.refuseTap) return nullptr;
  s.tapCreated = true;
  return &port;
}

void CGEventTapEnable(CFMachPortRef tap, bool enable) {
  State& s = state();
  s.calls.push_back("CGEventTapEnable");
  if (tap != &port) return;
  s.tapEnableCalls.push_back(enable);
  s.tapEnabled = enable;
}

int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) {
  auto* scripted = reinterpret_cast<fake_platform::ScriptedEvent*>(event);
  scripted->fieldsRead.push_back(field);
  auto found = scripted->fields.find(field);
  return found == scripted->fields.end() ? 0 : found->second;
}

IOHIDAccessType IOHIDCheckAccess(IOHIDRequestType requestType) {
  state().calls.push_back("IOHIDCheckAccess");
  state().accessRequests.push_back(requestType);
  return state().accessAnswer;
}

}  // extern "C"

void QVWatchOutputReader(void (*readerGone)(void)) {
  state().calls.push_back("QVWatchOutputReader");
  state().readerGone = readerGone;
}

namespace fake_platform {

CGEventRef ScriptedEvent::ref() {
  return reinterpret_cast<CGEventRef>(this);
}

void reset() {
  state() = State{};
}

void refuseTap() {
  state().refuseTap = true;
}
void refuseRunLoopSource() {
  state().refuseSource = true;
}
void setAccessAnswer(IOHIDAccessType answer) {
  state().accessAnswer = answer;
}

void queueEvent(CGEventType type, std::map<CGEventField, int64_t> fields) {
  auto event = std::make_unique<ScriptedEvent>();
  event->type = type;
  event->fields = std::move(fields);
  state().queued.push_back(std::move(event));
}

const std::vector<std::string>& calls() {
  return state().calls;
}
const std::optional<TapRequest>& tapRequest() {
  return state().tapRequest;
}
const std::optional<SourceRequest>& sourceRequest() {
  return state().sourceRequest;
}
CFMachPortRef tapPort() {
  return &port;
}
CFRunLoopSourceRef runLoopSource() {
  return &source;
}
CFRunLoopRef currentRunLoop() {
  return &mainLoop;
}
const std::vector<SourceAddition>& sourceAdditions() {
  return state().sourceAdditions;
}
const std::vector<bool>& tapEnableCalls() {
  return state().tapEnableCalls;
}
bool tapEnabled() {
  return state().tapEnabled;
}
const std::vector<CFTypeRef>& released() {
  return state().released;
}
const std::vector<Delivery>& deliveries() {
  return state().deliveries;
}
std::size_t undeliveredEvents() {
  return state().undelivered;
}
const std::vector<IOHIDRequestType>& accessRequests() {
  return state().accessRequests;
}
void (*outputReaderWatch())(void) {
  return state().readerGone;
}

}  // namespace fake_platform
