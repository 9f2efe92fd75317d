// Reading a USB device's names from the registry as UTF-8 text: on the entry itself, then by a
// search through its ancestors, each name under two alternative keys. Monitor thread only.
#pragma once

#include <string>
#include <utility>

#include "platform.h"

// The UTF-8 text of the string property `key` of `service` (which stays the caller's), or "" when
// nothing usable is found: the entry's own value first, then the first value under the key on
// the entry or its ancestors.
std::string readStringProperty(io_registry_entry_t service, CFStringRef key);

// (device name, manufacturer), each under its first key and, when that gives "", its second key.
std::pair<std::string, std::string> readDeviceStrings(io_registry_entry_t service);

// The UTF-8 bytes of `string` up to its first zero character; "" when it cannot be converted.
// The string stays the caller's.
std::string cfStringToUtf8(CFStringRef string);
