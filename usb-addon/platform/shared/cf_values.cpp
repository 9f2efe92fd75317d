#include "cf_values.h"

#include "cf_string.h"

namespace qv::cf {
namespace {

struct ValueCreator {
  CFTypeRef operator()(const registry::StringValue& v) const { return createString(v); }
  CFTypeRef operator()(const registry::NumberValue& v) const {
    return handOut(new __CFNumber(v.value));
  }
  CFTypeRef operator()(const registry::DataValue& v) const {
    return handOut(new __CFData(v.bytes));
  }
};

}  // namespace

CFTypeRef createPropertyValue(const registry::PropertyValue& value) {
  return std::visit(ValueCreator{}, value);
}

CFMutableDictionaryRef createMatchingDictionary(const char* className) {
  return handOut(new __CFDictionary(className));
}

}  // namespace qv::cf
