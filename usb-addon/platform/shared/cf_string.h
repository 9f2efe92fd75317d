// Our CFString: UTF-8 bytes (an embedded zero included) and, in the test build, the flags with
// which a test makes the string operations take their "none" or failure paths.
#pragma once

#include <string>

#include "cf_object.h"
#include "registry_model.h"

struct __CFString : qv::cf::Object {
  explicit __CFString(qv::registry::StringValue v)
      : Object(qv::cf::kStringTypeId), value(std::move(v)) {}
  const qv::registry::StringValue value;
};

namespace qv::cf {

// A new string owned by the caller (released with CFRelease).
CFStringRef createString(registry::StringValue value);

// The bytes of a string, or nullptr when `string` is not one of ours.
const std::string* stringBytes(CFTypeRef string);

}  // namespace qv::cf
