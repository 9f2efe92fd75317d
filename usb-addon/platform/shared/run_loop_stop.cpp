#include "../platform.h"

void scheduleRunLoopStop(CFRunLoopRef loop) {
  CFRunLoopPerformBlock(loop, kCFRunLoopDefaultMode, [] { CFRunLoopStop(CFRunLoopGetCurrent()); });
  CFRunLoopWakeUp(loop);
}
