/*
 * Checks the arithmetic that divides a sheet into two framed pages with margins, header and text
 * area, and the check that refuses paper too small for a line of text. ComputeGeometry takes plain
 * sizes, a font, the options and a measuring function, so nothing is printed here. The table cases
 * compare the whole result, while the two single tests cover digit widths and the exact limits of
 * acceptance.
 */
#include <gtest/gtest.h>

#include "tests/engine/LayoutFixture.h"

namespace {

// Inputs and the full geometry expected from them. For 7000 wide and offset 120, a page is (7000 -
// 2 * 150 - 140) / 2 = 3280; at 7001 the division drops the odd pixel. The frame is 4800 - 2 * 120
// - 98 = 4462 high, and 4560 without a header.
struct TGeometryCase {
  const char* Name;
  int SheetWidth;
  int Offset;
  bool Header;
  int FontSize;  // points at 600 dpi
  // Filled by position, so the rows depend on the order in which TSheetGeometry declares its
  // fields.
  TSheetGeometry Expected;
};

// Expected fields in declaration order: SheetWidth, SheetHeight, MarginTop, MarginBottom,
// MarginLeft, MarginRight, PageGap, HeaderPadding, HeaderHeight, FrameHeight, PageWidth, InsetTop,
// InsetLeft, InsetBottom, InsetRight, TextAreaWidth, TextAreaHeight, DigitWidth.
const TGeometryCase kGeometryCases[] = {
    {"Offset120WithHeader",
     7000,
     120,
     true,
     7,
     {7000, 4800, 120, 120, 150, 150, 140, 20, 98, 4462, 3280, 30, 50, 30, 50, 3180, 4402, 30}},
    {"OddWidthDropsAPixel",
     7001,
     120,
     true,
     7,
     {7001, 4800, 120, 120, 150, 150, 140, 20, 98, 4462, 3280, 30, 50, 30, 50, 3180, 4402, 30}},
    {"Offset0",
     7000,
     0,
     true,
     7,
     {7000, 4800, 0, 0, 0, 0, 20, 20, 98, 4702, 3490, 30, 50, 30, 50, 3390, 4642, 30}},
    {"Offset200",
     7000,
     200,
     true,
     7,
     {7000, 4800, 200, 200, 250, 250, 220, 20, 98, 4302, 3140, 30, 50, 30, 50, 3040, 4242, 30}},
    {"HeaderOff",
     7000,
     120,
     false,
     7,
     {7000, 4800, 120, 120, 150, 150, 140, 0, 0, 4560, 3280, 30, 50, 30, 50, 3180, 4500, 30}},
    {"HeaderOffIgnoresTheFont",
     7000,
     120,
     false,
     20,
     {7000, 4800, 120, 120, 150, 150, 140, 0, 0, 4560, 3280, 30, 50, 30, 50, 3180, 4500, 85}},
    // 10 points at 600 dpi is height -83; digits 30 * 10 / 7 wide.
    {"HeaderFollowsTheFontHeight",
     7000,
     120,
     true,
     10,
     {7000, 4800, 120, 120, 150, 150, 140, 20, 123, 4437, 3280, 30, 50, 30, 50, 3180, 4377, 42}},
};

// Compares field by field, so a failure names the field that differs. A field added to
// TSheetGeometry goes unchecked until it is listed here too.
void ExpectGeometry(const TSheetGeometry& a, const TSheetGeometry& e) {
  EXPECT_EQ(a.SheetWidth, e.SheetWidth);
  EXPECT_EQ(a.SheetHeight, e.SheetHeight);
  EXPECT_EQ(a.MarginTop, e.MarginTop);
  EXPECT_EQ(a.MarginBottom, e.MarginBottom);
  EXPECT_EQ(a.MarginLeft, e.MarginLeft);
  EXPECT_EQ(a.MarginRight, e.MarginRight);
  EXPECT_EQ(a.PageGap, e.PageGap);
  EXPECT_EQ(a.HeaderPadding, e.HeaderPadding);
  EXPECT_EQ(a.HeaderHeight, e.HeaderHeight);
  EXPECT_EQ(a.FrameHeight, e.FrameHeight);
  EXPECT_EQ(a.PageWidth, e.PageWidth);
  EXPECT_EQ(a.InsetTop, e.InsetTop);
  EXPECT_EQ(a.InsetLeft, e.InsetLeft);
  EXPECT_EQ(a.InsetBottom, e.InsetBottom);
  EXPECT_EQ(a.InsetRight, e.InsetRight);
  EXPECT_EQ(a.TextAreaWidth, e.TextAreaWidth);
  EXPECT_EQ(a.TextAreaHeight, e.TextAreaHeight);
  EXPECT_EQ(a.DigitWidth, e.DigitWidth);
}

class GeometryTest : public LayoutTest, public ::testing::WithParamInterface<TGeometryCase> {};

TEST_P(GeometryTest, FollowsPageSizeOffsetHeaderAndFont) {
  const TGeometryCase& c = GetParam();
  Options.SetOffset(c.Offset);
  Options.PrintHeader = c.Header;
  // The font is built for each case instead of taken from the canvas, because header height and
  // digit width both follow its size.
  ExpectGeometry(ComputeGeometry(c.SheetWidth, 4800, PrintFontOf(c.FontSize), Options, Measure()),
                 c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryTest, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LayoutTest, DigitWidthIsTheWidestDigitOfAProportionalFont) {
  // The widest digit stands in the middle of the range, so measuring just '0' or '8' would give 24
  // or 26 and fail.
  Recorder().CharWidths = {{'0', 24}, {'1', 14}, {'4', 33}, {'7', 31}, {'8', 26}};
  EXPECT_EQ(ComputeGeometry(7000, 4800, Canvas.Font, Options, Measure()).DigitWidth, 33);
}

// Across: 2 x 150 margins + 140 gap + 2 x 100 insets leave (width - 440) / 2 - 100 for text.
// Down: 2 x 120 margins + a header of 58 + 2 x 20 and 2 x 30 insets leave height - 398, which must
// hold one line of the font's 58 pixels.
TEST_F(LayoutTest, RefusesAPaperWithoutRoomForALineOfText) {
  // Sizes on both sides of each limit. Width 641 leaves 201 / 2 - 100 = 0 in whole pixels and is
  // refused, while 642 leaves 1. Height 456 leaves 58, exactly one line, and 455 leaves 57.
  struct {
    int Width, Height;
    bool Refused;
  } const cases[] = {{641, 4800, true},  {642, 4800, false}, {300, 4800, true},
                     {7000, 456, false}, {7000, 455, true},  {7000, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
    const TSheetGeometry g = ComputeGeometry(c.Width, c.Height, Canvas.Font, Options, Measure());
    if (c.Refused) {
      // Caught by hand because the message is checked as well as the type.
      try {
        CheckGeometry(g, Canvas.Font);
        // Reached only when CheckGeometry returns without throwing.
        ADD_FAILURE() << "accepted a text area of " << g.TextAreaWidth << " x " << g.TextAreaHeight;
      } catch (const EPrintLayoutError& e) {
        EXPECT_EQ(e.Message, "印刷フォントまたは余白が用紙に対して大きすぎるため、印刷できません");
      }
    } else {
      EXPECT_NO_THROW(CheckGeometry(g, Canvas.Font));
      // Shows that each accepted paper lies right at a limit: the width is 1, or the height is 58
      // and 58 - 57 = 1. A change in the margins would show up here even if the paper were still
      // accepted.
      EXPECT_EQ(std::min(g.TextAreaWidth, g.TextAreaHeight - 57), 1);
    }
  }
}

}  // namespace
