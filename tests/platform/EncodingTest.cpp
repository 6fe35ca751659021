#include <gtest/gtest.h>

#include "platform/Encoding.h"

namespace {

TEST(EncodingTest, ConvertsBetweenShiftJisAndUtf8) {
  struct Case {
    std::string Sjis;
    std::string Utf8;
  };
  const Case cases[] = {
      {"", ""},           {"abc", "abc"}, {"\x93\xfa\x96\x7b", "日本"},
      {"\xb1\xb2", "ｱｲ"},  // half-width katakana
      {"\x95\x5c", "表"},  // trail byte 0x5C
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SjisToUtf8(c.Sjis), c.Utf8);
    EXPECT_EQ(Utf8ToSjis(c.Utf8), c.Sjis);
  }
}

TEST(EncodingTest, NothingIsDroppedSilently) {
  EXPECT_EQ(Utf8ToSjis("a😀b"),
            "a\x81\xAC"
            "b");  // not in code page 932: geta mark
  EXPECT_EQ(Utf8ToSjis("a\xFF"
                       "b"),
            "a?b");                                 // not UTF-8
  EXPECT_EQ(SjisToUtf8("a\x81"), "a\xEF\xBF\xBD");  // lead byte cut off at the end
}

// Each ill-formed part counts, and is replaced, once: a stray byte, a sequence broken off by the
// next character; a sequence cut off by the end of the text is not counted.
TEST(EncodingTest, CountsAndReplacesEachIllFormedPartOnce) {
  struct Case {
    std::string Utf8;
    TUtf8Census Census;
    std::string Sjis;
  };
  const Case cases[] = {
      {"a\xFF"
       "b",
       {0, 0, 1},
       "a?b"},
      {"\xE6\x97"
       "a",
       {0, 0, 1},
       "?a"},                                                     // 日 broken off
      {"é日本\xE6\x97", {1, 2, 0}, "\x81\xAC\x93\xFA\x96\x7B?"},  // cut off at the end
      // Overlong (C0, 80 alone), a surrogate (ED, A0, 80 alone).
      {"\xC0\x80\xED\xA0\x80", {0, 0, 5}, "?????"},
      {"😀", {0, 1, 0}, "\x81\xAC"},
  };
  for (const Case& c : cases) {
    const TUtf8Census census = CountUtf8(c.Utf8);
    EXPECT_EQ(census.Narrow, c.Census.Narrow) << c.Utf8;
    EXPECT_EQ(census.Wide, c.Census.Wide) << c.Utf8;
    EXPECT_EQ(census.Invalid, c.Census.Invalid) << c.Utf8;
    EXPECT_EQ(Utf8ToSjis(c.Utf8), c.Sjis) << c.Utf8;
  }
  EXPECT_EQ(Utf8ToSjis("a\xFF", kGetaMark), "a\x81\xAC");
}

// Long texts convert in pieces; characters that straddle a piece's end come through whole.
TEST(EncodingTest, LongTextsConvertWholeAcrossPieces) {
  std::string utf8 = "a", sjis = "a";
  for (int i = 0; i < 2000; ++i) {
    utf8 += i % 7 == 0 ? "\xFF" : "あ";
    sjis += i % 7 == 0 ? "?" : "\x82\xA0";
  }
  EXPECT_EQ(Utf8ToSjis(utf8), sjis);
  EXPECT_EQ(SjisToUtf8(Utf8ToSjis(std::string(3000, 'x') + "日本")),
            std::string(3000, 'x') + "日本");
}

TEST(EncodingTest, Utf16BothOrders) {
  const std::string le(
      "\xE5\x65\x2C\x67"
      "a\0",
      6);
  const std::string be("\x65\xE5\x67\x2C\0a", 6);
  EXPECT_EQ(Utf16ToSjis(le, false),
            "\x93\xfa\x96\x7b"
            "a");
  EXPECT_EQ(Utf16ToSjis(be, true),
            "\x93\xfa\x96\x7b"
            "a");
}

TEST(EncodingTest, RecognisesValidUtf8) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("日本語"));
  EXPECT_FALSE(IsValidUtf8("\x93\xfa\x96\x7b"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE6\x97"));      // cut off
}

}  // namespace
