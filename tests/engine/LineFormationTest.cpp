#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Encoding.h"
#include "tests/engine/LayoutFixture.h"

namespace {

using namespace std::string_literals;

struct TPiece {
  std::string Text;
  bool First;
  bool PageBreak;
  bool operator==(const TPiece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TPiece& p) {
  out << '"';
  for (const char c : p.Text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F)
      out << c;
    else
      out << "\\x" << std::hex << int(b) << std::dec;
  }
  return out << '"' << (p.First ? " first" : "") << (p.PageBreak ? " break" : "");
}

// Line formation in the fixture's metrics: single-byte characters 30 wide, double-byte 60.
class LineFormationTest : public LayoutTest {
 protected:
  LineFormationTest() { Lines.SetFont(Canvas.Font); }
  std::vector<TPiece> Pieces(const std::string& text, int width) {
    Lines.StartText(text);
    std::vector<TPiece> pieces;
    while (Lines.HasText() && pieces.size() < 1000000) {
      Lines.PageBreakRequested = false;
      std::string piece = Lines.NextLine(width);
      pieces.push_back({piece, Lines.FirstPiece, Lines.PageBreakRequested});
    }
    return pieces;
  }

  TLineFormer Lines{Options, Measure()};
};

struct TLineCase {
  const char* Name;
  std::string Text;
  int Width;
  int TabSpace;
  bool FormFeeds;
  std::vector<TPiece> Expected;
};

constexpr int kWide = 3000;
const std::string kAa = "\x82\xA0";  // a double-byte character, 60 wide

const TLineCase kLineCases[] = {
    {"TabAtPieceStart", "\tx", kWide, 4, false, {{"    x", true, false}}},
    {"TabAfterOneByte", "a\tx", kWide, 4, false, {{"a   x", true, false}}},
    {"TabAfterThreeBytes", "abc\tx", kWide, 4, false, {{"abc x", true, false}}},
    {"TabAfterFourBytes", "abcd\tx", kWide, 4, false, {{"abcd    x", true, false}}},
    {"TabCountsADoubleByteAsTwo", kAa + "\tx", kWide, 4, false, {{kAa + "  x", true, false}}},
    {"TabSpaceZeroDeletesTabs", "a\tb", kWide, 0, false, {{"ab", true, false}}},
    // "abc" fills 90; the tab of the second piece stops at 4 bytes from that piece's start.
    {"TabStopsCountFromTheLaterPiece",
     "abcd\tx",
     90,
     4,
     false,
     {{"abc", true, false}, {"d   ", false, false}, {"x", false, false}}},
    {"WideLineWrapsFirstPieceNumbered",
     "abcdefg",
     90,
     4,
     false,
     {{"abc", true, false}, {"def", false, false}, {"g", false, false}}},
    {"EmptySourceLine",
     "a\r\n\r\nb",
     kWide,
     4,
     false,
     {{"a", true, false}, {"", true, false}, {"b", true, false}}},
    {"FormFeedInsideALine",
     "abc\fdef",
     kWide,
     4,
     true,
     {{"abc", true, true}, {"def", true, false}}},
    {"FormFeedEndingALineLeavesAnEmptyLine",
     "abc\f\r\nxyz",
     kWide,
     4,
     true,
     {{"abc", true, true}, {"", true, false}, {"xyz", true, false}}},
    {"FormFeedEndingTheText", "abc\f", kWide, 4, true, {{"abc", true, true}, {"", true, false}}},
    {"FormFeedStartingALine", "\fabc", kWide, 4, true, {{"", true, true}, {"abc", true, false}}},
    {"FormFeedAfterAWrap",
     "abc\fd",
     90,
     4,
     true,
     {{"abc", true, false}, {"", false, true}, {"d", true, false}}},
    {"FormFeedNotHonouredStays", "a\fb", kWide, 4, false, {{"a\fb", true, false}}},
    {"ControlBytesBlankedOthersKept",
     "a\x1b\0\x08\x10\x1f\x7f\v\x0e\x0f"s,
     kWide,
     4,
     false,
     {{"a     \x7f\v\x0e\x0f", true, false}}},
    {"DoubleByteNeverSplitPastWidth",
     "ab" + kAa + "c",
     70,
     4,
     false,
     {{"ab" + kAa, true, false}, {"c", false, false}}},
    {"DoubleByteFirstInPieceWiderThanWidth",
     kAa + kAa,
     40,
     4,
     false,
     {{kAa, true, false}, {kAa, false, false}}},
    {"LeadByteEndingTheTextGoesAlone", "ab\x82", kWide, 4, false, {{"ab\x82", true, false}}},
    {"LeadByteEndingTheTextAfterAFormFeed",
     "a\f\x82",
     kWide,
     4,
     true,
     {{"a", true, true}, {"\x82", true, false}}},
    {"NoRoomStillOneCharacterPerPiece",
     "ab\tc",
     0,
     4,
     false,
     {{"a", true, false}, {"b", false, false}, {"    ", false, false}, {"c", false, false}}},
    {"NegativeRoomStillOneCharacterPerPiece",
     "a" + kAa + "\r\n\r\nb",
     -50,
     4,
     false,
     {{"a", true, false}, {kAa, false, false}, {"", true, false}, {"b", true, false}}},
    {"NoRoomTabSpaceZero", "\t\tab", 0, 0, false, {{"a", true, false}, {"b", false, false}}},
    {"LoneCrLoneLfAndCrLfSeparateLines",
     "a\rb\nc\r\nd",
     kWide,
     4,
     false,
     {{"a", true, false}, {"b", true, false}, {"c", true, false}, {"d", true, false}}},
    {"LfCrIsTwoBreaks",
     "a\n\rb",
     kWide,
     4,
     false,
     {{"a", true, false}, {"", true, false}, {"b", true, false}}},
    {"LeadByteBeforeCrLfTakesTheCr",
     "\x82\r\nb",
     kWide,
     4,
     false,
     {{"\x82\r", true, false}, {"b", true, false}}},
    {"TrailingLineBreakEndsTheText", "a\r\n", kWide, 4, false, {{"a", true, false}}},
    // The width is reached just before a line break of each kind: the next piece begins a line.
    {"FullPieceBeforeEachKindOfBreak",
     "abc\rdef\nghi\r\n\r\njkl",
     90,
     4,
     false,
     {{"abc", true, false},
      {"def", true, false},
      {"ghi", true, false},
      {"", true, false},
      {"jkl", true, false}}},
    {"FullPieceBeforeLfCr",
     "abc\n\rd",
     90,
     4,
     false,
     {{"abc", true, false}, {"", true, false}, {"d", true, false}}},
    {"EmptyText", "", kWide, 4, false, {}},
};

class LineTableTest : public LineFormationTest, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(LineTableTest, CutsPieces) {
  const TLineCase& c = GetParam();
  Options.SetTabSpace(c.TabSpace);
  Options.NewPageCharAvailable = c.FormFeeds;
  EXPECT_EQ(Pieces(c.Text, c.Width), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineTableTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The line breaks of `text` brought into the form CR LF, as the reference below reads them: a lone
// CR and a lone LF each become CR LF (so LF CR gives two breaks); a Shift_JIS lead byte is copied
// with the byte after it, which is never taken for a line break.
std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out += c;
      out += text[++i];
    } else {
      out += c;
    }
  }
  return out;
}

struct TNormaliseCase {
  std::string In, Out;
};

TEST(NormalizeLineBreaksTest, BringsEveryBreakToCrLf) {
  const TNormaliseCase cases[] = {
      {"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd"},
      {"\n\r", "\r\n\r\n"},
      {"\r\r\n", "\r\n\r\n"},
      {"\x82\r\n", "\x82\r\r\n"},      // the CR is the trail byte; the LF breaks on its own
      {"\x82\nx", "\x82\nx"},          // a trail byte LF is no break
      {"ab\x82", "ab\x82"},            // a lead byte that ends the text stays alone
      {"\x82\x82\r", "\x82\x82\r\n"},  // a trail byte that looks like a lead byte
      {"", ""},
  };
  for (const TNormaliseCase& c : cases) EXPECT_EQ(NormalizeLineBreaks(c.In), c.Out) << c.In;
}

// A reference implementation of line formation, plain rather than fast: the whole piece is
// measured on the canvas before every byte, and RestText and LineRest are strings that shrink from
// the front.
class TReferenceLineFormation {
 public:
  TReferenceLineFormation(const std::string& text, int width, const TPrintOptions& options,
                          TCanvas& canvas)
      : RestText(NormalizeLineBreaks(text)), Width(width), Options(options), Canvas(canvas) {}
  bool HasText() const { return !RestText.empty() || !LineRest.empty(); }

  TPiece NextLine() {
    TPiece result{"", false, false};
    if (!LineRest.empty()) {
      result.First = false;
    } else {
      result.First = true;
      const size_t lineBreak = RestText.find("\r\n");
      if (lineBreak == std::string::npos) {
        LineRest = RestText;
        RestText.clear();
      } else {
        LineRest = RestText.substr(0, lineBreak);
        RestText.erase(0, lineBreak + 2);
      }
    }
    std::string& piece = result.Text;
    for (;;) {
      if (Canvas.TextWidth(piece) >= Width) return result;
      if (LineRest.empty()) return result;
      const auto b = static_cast<unsigned char>(LineRest[0]);
      const int tab = Options.TabSpace();
      if (b == '\t') {
        if (tab > 0) piece.append(tab - piece.size() % tab, ' ');
        LineRest.erase(0, 1);
      } else if (b == '\f' && Options.NewPageCharAvailable) {
        LineRest.erase(0, 1);
        RestText = LineRest + "\r\n" + RestText;
        LineRest.clear();
        result.PageBreak = true;
        return result;
      } else if (b <= 0x08 || (b >= 0x10 && b <= 0x1F)) {
        piece += ' ';
        LineRest.erase(0, 1);
      } else if (IsLeadByte(b) && LineRest.size() >= 2) {
        piece += LineRest.substr(0, 2);
        LineRest.erase(0, 2);
      } else {
        piece += LineRest[0];
        LineRest.erase(0, 1);
      }
    }
  }

 private:
  std::string RestText, LineRest;
  int Width;
  const TPrintOptions& Options;
  TCanvas& Canvas;
};

// Text with every kind of byte line formation treats apart, in source-like proportions.
std::string RandomText(std::mt19937& random, size_t length) {
  static const std::vector<std::string> kKinds = {"a",  "Z",    "1",    " ",    "\t",      "\f",
                                                  "\r", "\n",   "\r\n", "\0"s,  "\x1b",    "\x7f",
                                                  "\v", "\x82", "\xE0", "\xFC", "\x81\x40"};
  std::uniform_int_distribution<size_t> pick(0, 40);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::string text;
  while (text.size() < length) {
    const size_t k = pick(random);
    if (k < kKinds.size())
      text += kKinds[k];
    else if (k < 34)
      text += static_cast<char>('a' + k % 26);
    else
      text += static_cast<char>(anyByte(random));
  }
  return text;
}

TEST_F(LineFormationTest, KeepsTheResultsOfMeasuringTheWholePieceBeforeEveryByte) {
  std::mt19937 random(20240309);
  std::uniform_int_distribution<int> width(1, 700), tab(0, 8), size(6, 13), coin(0, 1),
      charWidth(5, 70), length(0, 600);
  for (int round = 0; round < 400; ++round) {
    // A fresh line former and fresh metrics each round, so no width learnt before can carry
    // over.
    TLineFormer lines(Options, Measure());
    Recorder().CharWidths.clear();
    if (coin(random))
      for (const char c : std::string("01279 aZiW\x7f\x82"))
        Recorder().CharWidths[static_cast<unsigned char>(c)] = charWidth(random);
    Recorder().DoubleWidth = charWidth(random);
    Canvas.Font.Size = size(random);
    lines.SetFont(Canvas.Font);
    Options.SetTabSpace(tab(random));
    Options.NewPageCharAvailable = coin(random);
    const int w = width(random);
    const std::string text = RandomText(random, length(random));
    SCOPED_TRACE(testing::Message() << "round " << round << ", width " << w);

    TReferenceLineFormation reference(text, w, Options, Canvas);
    lines.StartText(text);
    for (int n = 0; reference.HasText() || lines.HasText(); ++n) {
      ASSERT_EQ(lines.HasText(), reference.HasText()) << "piece " << n;
      lines.PageBreakRequested = false;
      const std::string piece = lines.NextLine(w);
      ASSERT_EQ((TPiece{piece, lines.FirstPiece, lines.PageBreakRequested}), reference.NextLine())
          << "piece " << n;
    }
  }
}

TEST_F(LineFormationTest, MeasuresEachCharacterOnceNotEachPiece) {
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "int x\t= " + kAa + ";";
  Recorder().TextWidthCalls = 0;
  const std::vector<TPiece> pieces = Pieces(line + "\r\n" + line, 600);
  ASSERT_GT(pieces.size(), 10000u);
  // ' ', 'i', 'n', 't', 'x', '=', ';' and the double-byte character.
  EXPECT_EQ(Recorder().TextWidthCalls, 8);
}

TEST_F(LineFormationTest, MeasuresAfreshWhenTheFontChanges) {
  Lines.StartText("aaaaaa\r\naaaaaa");
  EXPECT_EQ(Lines.NextLine(100), "aaaa");  // 30 each
  Lines.SetFont(PrintFontOf(14));          // 60 each
  Lines.NextLine(100);
  EXPECT_EQ(Lines.NextLine(100), "aa");
}

// Whether a form feed breaks the page is read at each form feed, also after one was printed as
// it is: what was learnt about it under the other setting does not carry over.
TEST_F(LineFormationTest, FormFeedFollowsTheSettingOfTheMoment) {
  struct TStep {
    bool FormFeeds;
    TPiece Expected;
  } steps[] = {
      {false, {"a\fb", true, false}},
      {true, {"a", true, true}},
      {true, {"b", true, false}},
      {false, {"a\fb", true, false}},
  };
  Lines.StartText("a\fb\r\na\fb\r\na\fb");
  for (const TStep& step : steps) {
    Options.NewPageCharAvailable = step.FormFeeds;
    Lines.PageBreakRequested = false;
    const std::string piece = Lines.NextLine(1000);
    EXPECT_EQ((TPiece{piece, Lines.FirstPiece, Lines.PageBreakRequested}), step.Expected);
  }
}

}  // namespace
