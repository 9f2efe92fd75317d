// Hand-over of device changes from the monitor thread to the JavaScript callback. This header is
// the monitor thread's side and needs no Node-API; delivery_js.h is the JavaScript thread's side.
#pragma once

#include <string>

// One device change on its way to JavaScript: UTF-8 byte strings, names possibly empty. Owned by
// exactly one party at a time: the monitor thread, then the queued call, then deliverToJs.
struct DeviceEvent {
  std::string kind;
  std::string name;
  std::string manufacturer;
};

// Queues one event for the callback given to start. Takes `name` and `manufacturer` over (they are
// left empty). Drops the event silently when no delivery handle is open or the handle refuses it.
void emitDeviceEvent(const char* kind, std::string&& name, std::string&& manufacturer);
