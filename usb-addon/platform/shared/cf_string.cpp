#include "cf_string.h"

#include <climits>
#include <cstring>
#include <map>
#include <mutex>

#include "test_hooks.h"

namespace qv::cf {
namespace {

constexpr CFIndex kNotFound = -1;

const __CFString* asString(CFTypeRef object) {
  if (object == nullptr || CFGetTypeID(object) != kStringTypeId) return nullptr;
  return static_cast<const __CFString*>(object);
}

// Length in UTF-16 units, as CFStringGetLength counts: one per character, two above U+FFFF, and
// one per byte that is not part of a well-formed sequence.
CFIndex utf16Length(const std::string& bytes) {
  CFIndex units = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t size = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xe  ? 3
                  : (lead >> 3) == 0x1e ? 4
                                        : 0;
    for (size_t k = 1; k < size; ++k) {
      if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) size = 0;
    }
    if (size == 0) size = 1;  // a stray byte counts as one unit
    units += size == 4 ? 2 : 1;
    i += size;
  }
  return units;
}

}  // namespace

CFStringRef createString(registry::StringValue value) {
  return handOut(new __CFString(std::move(value)));
}

const std::string* stringBytes(CFTypeRef string) {
  const __CFString* s = asString(string);
  return s == nullptr ? nullptr : &s->value.bytes;
}

}  // namespace qv::cf

CFStringRef qvConstantString(const char* utf8) {
  // Interned, so that every use of one literal gives the same immortal string.
  static std::mutex* const mutex = new std::mutex;
  static std::map<std::string, const __CFString*>* const strings =
      new std::map<std::string, const __CFString*>;
  std::lock_guard<std::mutex> lock(*mutex);
  const __CFString*& slot = (*strings)[utf8];
  if (slot == nullptr) {
    slot = new __CFString(qv::registry::StringValue{utf8});
    qv::cf::markImmortal(slot);
  }
  return slot;
}

extern "C" {

CFTypeID CFStringGetTypeID(void) {
  return qv::cf::kStringTypeId;
}

CFIndex CFStringGetLength(CFStringRef string) {
  const __CFString* s = qv::cf::asString(string);
  if (s == nullptr || qv::registry::maximumSizeNotPositive(s->value)) return 0;
  return qv::cf::utf16Length(s->value.bytes);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (qv::registry::faultInjected(qv::registry::Fault::StringMaximumSize)) {
    return qv::cf::kNotFound;
  }
  // Every UTF-16 unit takes at most three UTF-8 bytes (a surrogate pair: four for two units).
  if (encoding != kCFStringEncodingUTF8 || length < 0 || length > LONG_MAX / 3) {
    return qv::cf::kNotFound;
  }
  return length * 3;
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) {
  if (qv::registry::faultInjected(qv::registry::Fault::StringDirectPointer)) return nullptr;
  const __CFString* s = qv::cf::asString(string);
  if (s == nullptr || encoding != kCFStringEncodingUTF8 ||
      qv::registry::noDirectPointer(s->value)) {
    return nullptr;
  }
  return s->value.bytes.c_str();
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
  if (qv::registry::faultInjected(qv::registry::Fault::StringConversion)) return false;
  const __CFString* s = qv::cf::asString(string);
  if (s == nullptr || buffer == nullptr || encoding != kCFStringEncodingUTF8 ||
      qv::registry::conversionFails(s->value)) {
    return false;
  }
  const std::string& bytes = s->value.bytes;
  if (bufferSize < 0 || static_cast<size_t>(bufferSize) < bytes.size() + 1) return false;
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return true;
}

}  // extern "C"
