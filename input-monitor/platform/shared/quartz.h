// Declarations of the CoreFoundation, CoreGraphics (Quartz Event Services) and IOKit HID
// operations the input monitor uses, with the shapes and values of the macOS operations, so the
// program's own code compiles unchanged on both systems. Written from the operations' documented
// behaviour; implemented over libinput in this folder, and by the test double in ../fake/.
#pragma once

#include <cstdint>

extern "C" {

// CoreFoundation ------------------------------------------------------------------------------

typedef unsigned char Boolean;
typedef long CFIndex;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef CFStringRef CFRunLoopMode;
typedef struct __CFMachPort* CFMachPortRef;
typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFRunLoopMode kCFRunLoopDefaultMode;
extern const CFRunLoopMode kCFRunLoopCommonModes;

void CFRelease(CFTypeRef cf);

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port,
                                                 CFIndex order);
CFRunLoopRef CFRunLoopGetCurrent(void);
void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode);
// Runs the calling thread's run loop until it has nothing left to wait for.
void CFRunLoopRun(void);

// CoreGraphics: Quartz Event Services --------------------------------------------------------

typedef uint32_t CGEventType;
enum : CGEventType {
  kCGEventNull = 0,
  kCGEventLeftMouseDown = 1,
  kCGEventLeftMouseUp = 2,
  kCGEventRightMouseDown = 3,
  kCGEventRightMouseUp = 4,
  kCGEventMouseMoved = 5,
  kCGEventLeftMouseDragged = 6,
  kCGEventRightMouseDragged = 7,
  kCGEventKeyDown = 10,
  kCGEventKeyUp = 11,
  kCGEventFlagsChanged = 12,
  kCGEventScrollWheel = 22,
  kCGEventTabletPointer = 23,
  kCGEventTabletProximity = 24,
  kCGEventOtherMouseDown = 25,
  kCGEventOtherMouseUp = 26,
  kCGEventOtherMouseDragged = 27,
  kCGEventTapDisabledByTimeout = 0xFFFFFFFEu,
  kCGEventTapDisabledByUserInput = 0xFFFFFFFFu,
};

typedef uint64_t CGEventMask;
#define CGEventMaskBit(eventType) ((CGEventMask)1 << (eventType))

typedef uint32_t CGEventTapLocation;
enum : CGEventTapLocation {
  kCGHIDEventTap = 0,
  kCGSessionEventTap = 1,
  kCGAnnotatedSessionEventTap = 2,
};

typedef uint32_t CGEventTapPlacement;
enum : CGEventTapPlacement {
  kCGHeadInsertEventTap = 0,
  kCGTailAppendEventTap = 1,
};

typedef uint32_t CGEventTapOptions;
enum : CGEventTapOptions {
  kCGEventTapOptionDefault = 0,
  kCGEventTapOptionListenOnly = 1,
};

typedef uint32_t CGEventField;
enum : CGEventField {
  kCGKeyboardEventAutorepeat = 8,
  kCGScrollWheelEventIsContinuous = 88,
  kCGScrollWheelEventScrollPhase = 99,
};

// Scroll phases of continuous scrolling (field kCGScrollWheelEventScrollPhase).
enum : int64_t {
  kCGScrollPhaseBegan = 1,
  kCGScrollPhaseChanged = 2,
  kCGScrollPhaseEnded = 4,
  kCGScrollPhaseCancelled = 8,
  kCGScrollPhaseMayBegin = 128,
};

typedef struct __CGEvent* CGEventRef;
typedef struct __CGEventTapProxy* CGEventTapProxy;
typedef CGEventRef (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                         void* userInfo);

// Returns the tap's port, or null when the tap cannot be created.
CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo);
void CGEventTapEnable(CFMachPortRef tap, bool enable);
int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);

// IOKit HID access -----------------------------------------------------------------------------

typedef uint32_t IOHIDRequestType;
enum : IOHIDRequestType {
  kIOHIDRequestTypePostEvent = 0,
  kIOHIDRequestTypeListenEvent = 1,
};

typedef uint32_t IOHIDAccessType;
enum : IOHIDAccessType {
  kIOHIDAccessTypeGranted = 0,
  kIOHIDAccessTypeDenied = 1,
  kIOHIDAccessTypeUnknown = 2,
};

// Reads the access state for the request; never prompts the user.
IOHIDAccessType IOHIDCheckAccess(IOHIDRequestType requestType);

}  // extern "C"
