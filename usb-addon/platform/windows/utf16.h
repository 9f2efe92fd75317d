// Windows text is UTF-16; ours is UTF-8. The conversion is exact: every well-formed character keeps
// its code point, and a surrogate without its partner becomes U+FFFD, the replacement character.
#pragma once

#include <cstddef>
#include <string>

namespace qv::windows {

// Converts `length` UTF-16 units from `units` (which may hold zero units: they are kept).
std::string utf16ToUtf8(const char16_t* units, size_t length);
std::string utf16ToUtf8(const std::u16string& units);

}  // namespace qv::windows
