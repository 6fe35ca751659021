// The syntax of numbers, codes, strings and names, checked as exact text: a reader takes "602.5"
// for "602.05" without complaint, and a position a few hundredths off passes any tolerance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "pdf/PdfFont.h"
#include "pdf/PdfSyntax.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

struct TRealCase {
  double Value;
  int Decimals;
  const char* Written;
};

const TRealCase kReals[] = {
    // Hundredths, tenths and whole numbers, either sign.
    {602.05, 2, "602.05"},
    {0.05, 2, "0.05"},
    {-0.05, 2, "-0.05"},
    {12.5, 2, "12.5"},
    {3, 2, "3"},
    {-12.5, 2, "-12.5"},
    {100, 2, "100"},
    {1000.01, 2, "1000.01"},
    // Rounded at the third decimal, also across the point and to a whole number.
    {0.126, 2, "0.13"},
    {0.124, 2, "0.12"},
    {602.049, 2, "602.05"},
    {602.054, 2, "602.05"},
    {9.996, 2, "10"},
    {-1.996, 2, "-2"},
    {0.004, 2, "0"},
    // Negative zero, and what rounds to it, is written without a sign.
    {-0.0, 2, "0"},
    {-0.004, 2, "0"},
    {-0.000004, 5, "0"},
    // The page's sizes and transform: A4's width in points, 600 and 96 dpi, a bold stroke.
    {841.8897637795276, 2, "841.89"},
    {-841.8897637795276, 2, "-841.89"},
    {72.0 / 600, 6, "0.12"},
    {-72.0 / 600, 6, "-0.12"},
    {72.0 / 96, 6, "0.75"},
    {1.0 / 3, 6, "0.333333"},
    {2.0 / 3, 4, "0.6667"},
    {58 / 24.0, 2, "2.42"},
    {-0.0667, 5, "-0.0667"},
    {0.00005, 5, "0.00005"},
    // Large values: in full up to far beyond any page, then PDF readers' limit.
    {32767.5, 2, "32767.5"},
    {1234567.891, 2, "1234567.89"},
    {1e300, 2, "32767"},
    {-1e300, 2, "-32767"},
};

struct THundredthsCase {
  long long Value;
  const char* Written;
};

const THundredthsCase kHundredths[] = {
    {60205, "602.05"}, {5, "0.05"},          {-5, "-0.05"},
    {1250, "12.5"},    {300, "3"},           {-1250, "-12.5"},
    {0, "0"},          {-667, "-6.67"},      {100001, "1000.01"},
    {-100, "-1"},      {99, "0.99"},         {10, "0.1"},
    {-1, "-0.01"},     {3276750, "32767.5"}, {123456789012, "1234567890.12"},
};

// The numbers are the same in the C locale and in one that writes a decimal comma.
TEST(PdfSyntaxTest, NumbersAreWrittenExactlyInEveryLocale) {
  for (const bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "de_DE.UTF-8" : "C");
    std::optional<TCommaLocale> locale;
    if (comma) locale.emplace();
    for (const TRealCase& c : kReals) {
      std::string out = "[";
      AppendReal(out, c.Value, c.Decimals);
      EXPECT_EQ(out, std::string("[") + c.Written)
          << c.Value << " to " << c.Decimals << " decimals";
    }
    for (const THundredthsCase& c : kHundredths) {
      std::string out = "[";
      AppendHundredths(out, c.Value);
      EXPECT_EQ(out, std::string("[") + c.Written) << c.Value << " hundredths";
    }
  }
}

TEST(PdfSyntaxTest, IntegersAndHexDigits) {
  std::string out;
  AppendInt(out, -7);
  out += ' ';
  AppendInt(out, 9007199254740993);
  out += ' ';
  AppendPadded(out, 5, 10);
  out += ' ';
  AppendPadded(out, 12345678901, 10);
  out += ' ';
  AppendHex(out, 0x0A, 2);
  out += ' ';
  AppendHex(out, 0x3C9, 4);
  out += ' ';
  AppendHex(out, 0xFEFF, 4);
  EXPECT_EQ(out, "-7 9007199254740993 0000000005 12345678901 0A 03C9 FEFF");
}

// One-byte codes (up to 7F) as two hex digits, two-byte codes (from 8000) as four: the widths of
// the code space <00><7F> <8000><FFFF>.
TEST(PdfSyntaxTest, CodesHaveTheWidthOfTheirCodeSpace) {
  for (const auto& [code, written] : {std::pair<std::uint32_t, const char*>{0x00, "00"},
                                      {0x41, "41"},
                                      {0x7F, "7F"},
                                      {0x8000, "8000"},
                                      {0x80FF, "80FF"},
                                      {0xFFFF, "FFFF"}}) {
    std::string out;
    TPdfFont::AppendCode(out, code);
    EXPECT_EQ(out, written) << code;
  }
}

// Inside a literal string, the delimiters and the backslash are escaped, and so are line ends,
// which a reader would normalise; every other byte stands as it is.
TEST(PdfSyntaxTest, LiteralStringBytesAreEscapedWhereAReaderWouldMisreadThem) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    char out[2] = {};
    const int length = EscapeLiteralByte(c, out);
    std::string expected(1, c);
    if (c == '(' || c == ')' || c == '\\') expected = std::string("\\") + c;
    if (c == '\r') expected = "\\r";
    if (c == '\n') expected = "\\n";
    EXPECT_EQ(std::string(out, length), expected) << "byte " << byte;
  }
}

TEST(PdfSyntaxTest, TextStringsAndNames) {
  EXPECT_EQ(TextString(QString::fromUtf8("Aω (1)")), "<FEFF004103C90020002800310029>");
  EXPECT_EQ(TextString(QString()), "<FEFF>");
  EXPECT_EQ(NameOf(QString::fromUtf8("Quillmoor Test Sans")), "QuillmoorTestSans");
  EXPECT_EQ(NameOf(QString::fromUtf8("IPA明朝")), "IPA");
  EXPECT_EQ(NameOf(QString::fromUtf8("明朝 / #")), "Font");
}

}  // namespace
