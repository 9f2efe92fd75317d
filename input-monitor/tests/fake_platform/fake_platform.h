// A scriptable stand-in for the platform operations of platform.h, for tests of the program's own
// code. A test scripts the answers (refused tap, missing run-loop source, access state, events to
// deliver) and reads back what the code passed and did. CFRunLoopRun delivers the queued events to
// the tap callback in order, then returns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace fake_platform {

// An event with a type and integer fields (unset fields read as 0). It records which fields the
// code read, in order.
struct ScriptedEvent {
  CGEventType type = kCGEventNull;
  std::map<CGEventField, int64_t> fields;
  std::vector<CGEventField> fieldsRead;

  CGEventRef ref();
};

struct TapRequest {
  CGEventTapLocation location;
  CGEventTapPlacement placement;
  CGEventTapOptions options;
  CGEventMask mask;
  CGEventTapCallBack callback;
  void* userInfo;
};

struct SourceRequest {
  CFAllocatorRef allocator;
  CFMachPortRef port;
  CFIndex order;
};

struct SourceAddition {
  CFRunLoopRef loop;
  CFRunLoopSourceRef source;
  CFRunLoopMode mode;
};

// One call of the tap callback by CFRunLoopRun.
struct Delivery {
  CGEventType type;
  CGEventRef given;
  CGEventRef returned;
  std::vector<CGEventField> fieldsRead;
};

// Forgets everything scripted and recorded. Call at the start of every test.
void reset();

// Scripting.
void refuseTap();
void refuseRunLoopSource();
void setAccessAnswer(IOHIDAccessType answer);
// Queues an event for the next CFRunLoopRun. Like the real system, the fake delivers an input event
// only if its type is in the tap's mask, the tap is enabled and its source is on the current run
// loop; a tap-disabled notification switches the tap off and is delivered regardless.
void queueEvent(CGEventType type, std::map<CGEventField, int64_t> fields = {});

// Reading back.
const std::vector<std::string>& calls();  // operation names, in call order
const std::optional<TapRequest>& tapRequest();
const std::optional<SourceRequest>& sourceRequest();
CFMachPortRef tapPort();             // the port CGEventTapCreate hands out when it succeeds
CFRunLoopSourceRef runLoopSource();  // the source CFMachPortCreateRunLoopSource hands out
CFRunLoopRef currentRunLoop();       // what CFRunLoopGetCurrent returns
const std::vector<SourceAddition>& sourceAdditions();
const std::vector<bool>& tapEnableCalls();  // the flag of every CGEventTapEnable on the tap
bool tapEnabled();
const std::vector<CFTypeRef>& released();
const std::vector<Delivery>& deliveries();
std::size_t undeliveredEvents();  // queued events the last run did not deliver
const std::vector<IOHIDRequestType>& accessRequests();
// What QVWatchOutputReader was given to call once the reader of standard output is gone.
void (*outputReaderWatch())(void);

}  // namespace fake_platform
