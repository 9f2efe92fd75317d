// Our other CoreFoundation values: numbers and data (property values that are not strings) and
// the matching dictionary, which holds the class name a notification matches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cf_object.h"
#include "registry_model.h"

struct __CFNumber : qv::cf::Object {
  explicit __CFNumber(int64_t v) : Object(qv::cf::kNumberTypeId), value(v) {}
  const int64_t value;
};

struct __CFData : qv::cf::Object {
  explicit __CFData(std::vector<uint8_t> v) : Object(qv::cf::kDataTypeId), bytes(std::move(v)) {}
  const std::vector<uint8_t> bytes;
};

struct __CFDictionary : qv::cf::Object {
  explicit __CFDictionary(std::string name)
      : Object(qv::cf::kDictionaryTypeId), providerClass(std::move(name)) {}
  const std::string providerClass;
};

namespace qv::cf {

// A new value of the matching kind, owned by the caller.
CFTypeRef createPropertyValue(const registry::PropertyValue& value);

// A new matching dictionary for services of class `className`, owned by the caller.
CFMutableDictionaryRef createMatchingDictionary(const char* className);

}  // namespace qv::cf
