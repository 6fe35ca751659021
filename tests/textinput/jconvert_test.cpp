/*
 * Checks how DetectCode judges the encoding of a byte string and how JIS and EUC text becomes
 * Shift_JIS. Table rows drive three suites: detection alone, ConvertCode, whose result depends on
 * the encoding it finds, and the two converters called directly, so that no detection stands
 * between the bytes and the result. A sweep over the whole JIS X 0208 grid then compares the
 * converters with iconv, so an arithmetic slip in a row that no table mentions still shows.
 */
#include "textinput/jconvert.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

using namespace std::string_literals;

// One row of the detection table. Name ends up in the test's name, so it must be unique within the
// table and hold only letters, digits and underscores.
struct TDetectCase {
  const char* Name;
  // A std::string can hold zero bytes, but a plain literal stops at the first one when converted.
  // Rows with a zero byte therefore need the s suffix.
  std::string Text;
  TJCode Code;
};

// Lets GoogleTest print a failing row by name; without it the object would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& os, const TDetectCase& c) {
  return os << c.Name;
}

// A run of `n` copies of `s`.
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `byte` in the run of high bytes after an ambiguous pair with a trail of 0xE0-0xEF, followed by
// high bytes that decide nothing.
std::string InRun(char byte) {
  // The s suffix makes this string concatenation; adding a char to a plain literal would move a
  // pointer instead. InRun('\x81') gives A4 E0 81 A4 A2.
  return "\xA4\xE0"s + byte + "\xA4\xA2";
}

class DetectCodeTest : public testing::TestWithParam<TDetectCase> {};

TEST_P(DetectCodeTest, Decides) {
  EXPECT_EQ(DetectCode(GetParam().Text), GetParam().Code);
}

// A literal is split where a letter that is also a hex digit follows an escape: "\xB1a" would be
// read as one escape. A binary byte is followed by z because a last byte is expected to decide
// nothing, as BinaryByteOnlyLast shows. The 600-byte fillers, or 300 pairs, carry the binary byte
// past the first 512 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectCodeTest,
    testing::Values(
        TDetectCase{"Empty", "", jcAscii}, TDetectCase{"OneHighByte", "\x93", jcAscii},
        TDetectCase{"OneZeroByte", "\0"s, jcAscii},
        TDetectCase{"DecisiveByteOnlyLast", "abc\x93", jcAscii},
        TDetectCase{"BinaryByteOnlyLast", "abc\x01", jcAscii},
        TDetectCase{"BackspaceIsText", "a\x08z", jcAscii},
        TDetectCase{"NewJis", "abc\x1b$BF|K\\\x1b(Bdef", jcNewJis},
        TDetectCase{"OldJis", "\x1b$@F|K\\\x1b(B", jcOldJis},
        TDetectCase{"SingleByteEscapesDecideNothing", "a\x1b(Jb\x1b(Bc\x1b$(Dxy", jcAscii},
        TDetectCase{"EscapeCutOff", "ab\x1b$", jcAscii},
        // The byte after ESC is consumed with it, so the second ESC starts nothing.
        TDetectCase{"EscapeAfterEscape", "\x1b\x1b$Bxy", jcAscii},
        TDetectCase{"EucKanji", "\xC6\xFC\xCB\xDC", jcEuc},
        TDetectCase{"EucTrailOutsideSjis", "\xDF\xFE ", jcEuc},
        TDetectCase{"EucThirdPlane", "\xF0\xA1", jcEuc},
        TDetectCase{"SjisKanji", "\x93\xFA\x96\x7B", jcSjis},
        TDetectCase{"SjisAfterKanaByte",
                    "\xB1"
                    "a",
                    jcSjis},
        TDetectCase{"EucHiraganaOnly", "\xA4\xA2\xA4\xEA\xA4\xAC\xA4\xC8", jcEucOrSjis},
        TDetectCase{"SjisHalfWidthKanaOnly", "\xB1\xB2\xB3\xB4\xB5", jcEucOrSjis},
        TDetectCase{"EucHalfWidthKanaThenKanji", "\x8E\xC3\x8E\xBD\x8E\xC4\xC6\xFC", jcEuc},
        TDetectCase{"SingleShiftSjisPair", "\x8E\x40", jcSjis},
        TDetectCase{"RunDecidesSjis", "\xA4\xE0\xA4\x88", jcSjis},
        // In the run only 0x81-0x8D and 0x8F-0x9C decide Shift_JIS; the bytes next to those
        // ranges leave the text open.
        TDetectCase{"RunByte80Open", InRun('\x80'), jcEucOrSjis},
        TDetectCase{"RunByte81DecidesSjis", InRun('\x81'), jcSjis},
        TDetectCase{"RunByte8DDecidesSjis", InRun('\x8D'), jcSjis},
        TDetectCase{"RunByte8EOpen", InRun('\x8E'), jcEucOrSjis},
        TDetectCase{"RunByte8FDecidesSjis", InRun('\x8F'), jcSjis},
        TDetectCase{"RunByte9CDecidesSjis", InRun('\x9C'), jcSjis},
        TDetectCase{"RunByte9DOpen", InRun('\x9D'), jcEucOrSjis},
        TDetectCase{"RunByte9FOpen", InRun('\x9F'), jcEucOrSjis},
        TDetectCase{"RunDecidesEuc", "\xB0\xE5\xC0\xFD", jcEuc},
        // The byte ending the run is skipped: its ESC never starts a sequence.
        TDetectCase{"RunSkipsItsEndByte", "\xA4\xE0\x1b$Bxy", jcEucOrSjis},
        TDetectCase{"RunStopsAtLowByte", "\xA4\xE0 \x93\xFA", jcSjis},
        TDetectCase{"HighLeadWithSjisTrail", "\xE0\x40", jcSjis},
        TDetectCase{"HighLeadWithEucTrail", "\xE0\xFD", jcEuc},
        TDetectCase{"HighLeadAmbiguous", "\xE0\xA1z", jcEucOrSjis},
        TDetectCase{"BinaryInPreScan", "ab\x1b$BF|\x02zz"s, jcBinary},
        TDetectCase{"FFInPreScan", "\x93\xFA\xFFzz", jcBinary},
        TDetectCase{"ZeroBeforeDecision", "abc\0\xC6\xFC"s, jcBinary},
        // After the first 512 bytes only the main scan sees binary bytes, and only before a
        // decision.
        TDetectCase{"BinaryFoundByMainScan", Repeat("a", 600) + "\x01z", jcBinary},
        TDetectCase{"BinaryAfterAmbiguous", Repeat("\xA4\xA2", 300) + "\x01z", jcBinary},
        TDetectCase{"BinaryAfterDecision", "\x93\xFA" + Repeat("a", 600) + "\x01z", jcSjis},
        TDetectCase{"DecisionAfterLongAmbiguousText", Repeat("\xA4\xA2", 1000) + "\xC6\xFC",
                    jcEuc}),
    [](const auto& info) { return std::string(info.param.Name); });

// Sjis is the expected result; it equals Text in the rows where the conversion must leave the
// bytes alone.
struct TConvertCase {
  const char* Name;
  std::string Text;
  std::string Sjis;
};

std::ostream& operator<<(std::ostream& os, const TConvertCase& c) {
  return os << c.Name;
}

class ConvertCodeTest : public testing::TestWithParam<TConvertCase> {};

TEST_P(ConvertCodeTest, ToSjis) {
  EXPECT_EQ(ConvertCode(GetParam().Text, jcSjis), GetParam().Sjis);
}

// "abc", the escape into double-byte mode, the characters 46 7C and 4B 5C, the escape back to
// ASCII, then "def". In Shift_JIS the two characters are 93 FA and 96 7B.
const std::string kJis = "abc\x1b$BF|K\\\x1b(Bdef";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCodeTest,
    testing::Values(TConvertCase{"NewJis", kJis,
                                 "abc\x93\xFA\x96\x7B"
                                 "def"},
                    TConvertCase{"OldJisLikeNew", "abc\x1b$@F|K\\\x1b(Bdef",
                                 "abc\x93\xFA\x96\x7B"
                                 "def"},
                    TConvertCase{"JisEndingInEscape", "\x1b$BF|K\\\x1b(B", "\x93\xFA\x96\x7B"},
                    TConvertCase{"JisRomanAndKana", "\x1b$BF|\x1b(J\\~\x1b(I12\x1b(B\r\n",
                                 "\x93\xFA\\~12\r\n"},
                    TConvertCase{"Euc", "\xC6\xFC\xCB\xDC", "\x93\xFA\x96\x7B"},
                    TConvertCase{"EucHalfWidthKana", "\x8E\xC3\x8E\xBD\x8E\xC4\xC6\xFC",
                                 "\xC3\xBD\xC4\x93\xFA"},
                    TConvertCase{"SjisUnchanged", "\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B"},
                    TConvertCase{"AmbiguousEucUnchanged", "\xA4\xA2\xA4\xEA", "\xA4\xA2\xA4\xEA"},
                    TConvertCase{"AmbiguousKanaUnchanged", "\xB1\xB2\xB3", "\xB1\xB2\xB3"},
                    TConvertCase{"BinaryJisUnchanged", "\x01" + kJis, "\x01" + kJis},
                    TConvertCase{"AsciiUnchanged", "plain\r\n", "plain\r\n"},
                    TConvertCase{"Empty", "", ""}, TConvertCase{"OneByte", "\x1b", "\x1b"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The parameterised tests are registered as Cases/ConvertCodeTest, so this plain test can use the
// bare suite name without mixing fixtures.
TEST(ConvertCodeTest, OtherTargetsLeaveTextAlone) {
  // kJis is recognisable JIS, so only the target jcEuc can be what keeps it unchanged.
  EXPECT_EQ(ConvertCode(kJis, jcEuc), kJis);
  EXPECT_EQ(ConvertCode("\x93\xFA", jcEuc), "\x93\xFA");
}

// The conversions on their own, including text cut off in the middle of a sequence: complete
// characters before the cut are converted, the tail is dropped.
struct TDirectCase {
  const char* Name;
  // The function under test, so that one table serves both JisToSjis and EucToSjis. Their
  // signatures must match exactly: even an added parameter with a default value would no longer
  // fit this pointer.
  std::string (*Convert)(std::string_view);
  std::string Text;
  std::string Sjis;
};

std::ostream& operator<<(std::ostream& os, const TDirectCase& c) {
  return os << c.Name;
}

class DirectConversionTest : public testing::TestWithParam<TDirectCase> {};

TEST_P(DirectConversionTest, Converts) {
  EXPECT_EQ(GetParam().Convert(GetParam().Text), GetParam().Sjis);
}

// An unknown escape takes ESC and two more bytes and leaves the mode as it was: after ESC x y, the
// bytes 4B 5C still become 96 7B. In the last row six bytes are read as the pairs 8F B0, A1 A1 and
// A1 A1, and each A1 A1 gives 81 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectConversionTest,
    testing::Values(
        // ESC ( B is a complete sequence; the ESC right after it is data.
        TDirectCase{"JisEscapeRightAfterEscape", JisToSjis, "\x1b(B\x1b$BF|", "\x1b$BF|"},
        TDirectCase{"JisUnknownEscapeKeepsMode", JisToSjis, "\x1b$BF|\x1bxyK\\",
                    "\x93\xFA\x96\x7B"},
        TDirectCase{"JisShiftBytesAreData", JisToSjis,
                    "a\x0e"
                    "b\x0f",
                    "a\x0e"
                    "b\x0f"},
        TDirectCase{"JisCutAfterEsc", JisToSjis, "ab\x1b", "ab"},
        TDirectCase{"JisCutInsideEscape", JisToSjis, "ab\x1b$", "ab"},
        TDirectCase{"JisEscapeEndsText", JisToSjis, "ab\x1b$B", "ab"},
        TDirectCase{"JisHalfCharacter", JisToSjis, "\x1b$BF|K", "\x93\xFA"},
        TDirectCase{"EucCopiesLowAnd80AndFF", EucToSjis, "a\x80\xFF\x1b", "a\x80\xFF\x1b"},
        TDirectCase{"EucCutFirstByte", EucToSjis, "a\xC6\xFC\xCB", "a\x93\xFA"},
        TDirectCase{"EucCutSingleShift", EucToSjis, "a\x8E", "a"},
        // 0x8F pairs with the next byte; the third byte starts a new character.
        TDirectCase{"EucSingleShift3", EucToSjis, "\x8F\xB0\xA1\xA1\xA1\xA1",
                    "\x78\x4F\x81\x40\x81\x40"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Every JIS X 0208 character, through both conversions, against the system's converter.
TEST(JisCharToSjisTest, MatchesSystemConverterForEveryCharacter) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("CP932", "ISO-2022-JP");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int compared = 0;
  // Both bytes run over the 94 values 0x21 to 0x7E, which makes 8836 cells, more than the standard
  // assigns.
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      // The escape puts both iconv and JisToSjis into double-byte mode; without it the two bytes
      // would be plain ASCII.
      std::string jis = "\x1b$B";
      jis += static_cast<char>(j1);
      jis += static_cast<char>(j2);
      char* in = jis.data();
      size_t inLeft = jis.size();
      char buffer[8];
      char* out = buffer;
      size_t outLeft = sizeof buffer;
      // Returns the converter to its initial state, since the previous string left it in
      // double-byte mode or was refused partway.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // An unassigned cell is refused, which leaves nothing to compare with.
      if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) continue;
      // iconv has moved out past the last byte written, so the result is the range from buffer to
      // out.
      const std::string expected(buffer, out);
      if (expected.size() != 2) continue;  // a code point CP932 places elsewhere
      const auto sjis = JisCharToSjis(j1, j2);
      // ASSERT ends the sweep at the first difference, so a wrong formula does not report
      // thousands of characters.
      ASSERT_EQ(std::string(sjis.begin(), sjis.end()), expected) << std::hex << j1 << " " << j2;
      // EUC is the same pair with the high bit set in both bytes: 46 7C becomes C6 FC.
      std::string euc{static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      ASSERT_EQ(EucToSjis(euc), expected) << std::hex << j1 << " " << j2;
      ASSERT_EQ(JisToSjis(jis), expected) << std::hex << j1 << " " << j2;
      ++compared;
    }
  }
  iconv_close(cd);
  // Guards against a sweep that passes because nearly every cell was skipped.
  EXPECT_GT(compared, 6000);  // JIS X 0208 holds 6879 characters
}

// Evaluated while compiling, so the build breaks if JisCharToSjis can no longer be used in a
// constant expression. By hand: 0x46 is 0x25 above 0x21, half of that is 0x12, and 0x81 + 0x12 =
// 0x93; the first byte is even, so the second is 0x7C + 0x7E = 0xFA.
static_assert(JisCharToSjis(0x46, 0x7C) == std::array<unsigned char, 2>{0x93, 0xFA});

}  // namespace
