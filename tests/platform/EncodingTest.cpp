#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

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
    // Appended to what is there, the census added to the one so far, in the same walk.
    std::string out = "x";
    TUtf8Census sum{1, 1, 1};
    AppendUtf8AsSjis(c.Utf8, "?", out, sum);
    EXPECT_EQ(out, "x" + c.Sjis) << c.Utf8;
    EXPECT_EQ(sum.Narrow, c.Census.Narrow + 1) << c.Utf8;
    EXPECT_EQ(sum.Wide, c.Census.Wide + 1) << c.Utf8;
    EXPECT_EQ(sum.Invalid, c.Census.Invalid + 1) << c.Utf8;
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

std::string Utf8Of(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  }
  if (code >= 0x80) out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

std::string Utf16Of(char32_t code, bool bigEndian) {
  std::vector<char32_t> units{code};
  if (code >= 0x10000) units = {0xD800 + ((code - 0x10000) >> 10), 0xDC00 + (code & 0x3FF)};
  std::string out;
  for (const char32_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

// What iconv makes of the one character `utf8` on its own: its code page 932 bytes, or the geta
// mark when it has none.
std::string IconvCp932(iconv_t cd, std::string utf8) {
  char* in = utf8.data();
  size_t inLeft = utf8.size();
  char out[16];
  char* outPtr = out;
  size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return std::string(kGetaMark);
  }
  return std::string(out, outPtr);
}

// Every character of the Basic Multilingual Plane, and characters beyond it, comes out of UTF-8
// and of UTF-16 in either order as iconv converts it alone; the second of two equal characters too,
// and amid other text.
TEST(EncodingTest, EveryCharacterConvertsAsIconvAloneDoes) {
  const iconv_t cd = iconv_open("CP932", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::vector<std::string> wrong;
  for (char32_t code = 0; code < 0x110000; code += code < 0x10000 ? 1 : 0x3F1) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string sjis = IconvCp932(cd, Utf8Of(code));
    const std::string twice = sjis + "x" + sjis;
    const bool same =
        Utf8ToSjis(Utf8Of(code) + "x" + Utf8Of(code)) == twice &&
        Utf16ToSjis(Utf16Of(code, false) + Utf16Of('x', false) + Utf16Of(code, false), false) ==
            twice &&
        Utf16ToSjis(Utf16Of(code, true) + Utf16Of('x', true) + Utf16Of(code, true), true) == twice;
    if (!same && wrong.size() < 10) wrong.push_back(Utf8Of(code));
  }
  iconv_close(cd);
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

// UTF-16 that does not decode: each unit of a lone surrogate, and a cut-off final byte, becomes
// one geta mark; the characters around them come through.
TEST(EncodingTest, Utf16DamageBecomesGetaMarks) {
  struct Case {
    const char* Name;
    std::string Utf16Le;
    std::string Sjis;
  };
  const std::string geta(kGetaMark);
  const Case cases[] = {
      {"LoneHighSurrogate",
       std::string("A\0\x3D\xD8"
                   "B\0",
                   6),
       "A" + geta + "B"},
      {"LoneLowSurrogate",
       std::string("A\0\x00\xDC"
                   "B\0",
                   6),
       "A" + geta + "B"},
      {"TwoHighSurrogates", std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6), geta + geta},
      {"HighSurrogateAtTheEnd", std::string("A\0\x3D\xD8", 4), "A" + geta},
      {"OddFinalByte", std::string("A\0B", 3), "A" + geta},
      {"PairOutsideCp932",
       std::string("\x3D\xD8\x00\xDE"
                   "B\0",
                   6),
       geta + "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToSjis(c.Utf16Le, false), c.Sjis) << c.Name;
}

}  // namespace
