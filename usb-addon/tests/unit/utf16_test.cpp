// The Windows backend's UTF-16 to UTF-8 conversion, which is plain C++ and so runs here too.
#include "utf16.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* what;
  std::u16string units;
  std::string utf8;
};

TEST(Utf16ToUtf8, KeepsEveryCharacterAndReplacesLoneSurrogates) {
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"Flash Drive", "Flash Drive"},
      {"two-byte forms", u"Gr\u00fc\u00dfe",
       "Gr\xc3\xbc\xc3\x9f"
       "e"},
      {"three-byte forms", u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
      {"a surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"the highest code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"a high surrogate at the end", std::u16string(u"a") + char16_t(0xD83D), "a\xef\xbf\xbd"},
      {"a low surrogate alone", std::u16string(1, char16_t(0xDE00)) + u"b",
       "\xef\xbf\xbd"
       "b"},
      {"two high surrogates, then a low one",
       std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
       "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {"a zero unit is kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::windows::utf16ToUtf8(c.units), c.utf8) << c.what;
  }
}

}  // namespace
