/*
 * Drives the layout through whole jobs on a recording device and checks which logical pages come
 * out, on which sheet and half, and where header, gutter and body text begin. A test sets Options,
 * opens a job, then either prints documents or calls AdvancePage or DrawFrameAndHeader directly.
 * The results are read back from two places: the recorder's list of drawing calls, which Placed
 * and BodyLines turn into pages and lines, and Layout.PageState. The expected numbers depend on
 * the fixture's paper, margins and character widths, so a change there shifts most tables here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/engine/LayoutFixture.h"

namespace {

// Where a logical page was printed: its number, job, sheet within the job and half.
struct TPlaced {
  int Page;
  // Counted from 0, so the first StartDoc is job 0.
  int Job;
  // Counted from 0 and restarted by each StartDoc.
  int Sheet;
  bool Right;
  bool operator==(const TPlaced&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TPlaced& p) {
  return out << "Page" << p.Page << " job " << p.Job << " sheet " << p.Sheet
             << (p.Right ? " right" : " left");
}

class PagingTest : public LayoutTest {
 protected:
  // The printed pages, read from the "PageN" header labels.
  std::vector<TPlaced> Placed() {
    std::vector<TPlaced> placed;
    // Both start at -1 because the StartDoc and StartPage calls come before the labels they belong
    // to: the first of each raises its counter to 0.
    int job = -1, sheet = -1;
    for (const TRecordedCall& call : Recorder().Calls) {
      if (call.Kind == TCallKind::StartDoc) {
        ++job;
        sheet = -1;
      } else if (call.Kind == TCallKind::StartPage) {
        ++sheet;
      } else if (call.Kind == TCallKind::TextOut && call.Y == kHeaderY &&
                 call.Text.starts_with("Page")) {
        // The label of a left page ends at 3380, of a right page at 6800.
        placed.push_back({std::stoi(call.Text.substr(4)), job, sheet, call.X > 3500});
      }
    }
    return placed;
  }
  // The body lines drawn, in order.
  std::vector<std::string> BodyLines() {
    std::vector<std::string> lines;
    // Header texts are told apart by their height alone. Line numbers drawn in the gutter would
    // count as body lines, so tests that use this leave PrintLineNumber off.
    for (const TRecordedCall& call : TextOuts())
      if (call.Y != kHeaderY) lines.push_back(call.Text);
    return lines;
  }
};

// A document of `pages` logical pages, the last one holding 10 lines.
std::string Document(int pages) {
  // The fixture puts 75 lines on a page, so Document(3) has 2 * 75 + 10 = 160 lines, L1 to L160.
  return NumberedLines(kLinesPerPage * (pages - 1) + 10);
}

struct TRangeCase {
  const char* Name;
  int DocumentCount;
  // The bounds may be given in either order; 5 and 3 select the same pages as 3 and 5.
  int PageMin, PageMax;
  int Pages;
  std::vector<TPlaced> Expected;
  // PageState.SheetCount at the end, which is the index of the last sheet: 0 after one sheet, 1
  // after two.
  int SheetCount;
  int FirstLine, LastLine;  // the body lines drawn
};

const TRangeCase kRangeCases[] = {
    {"Range1To999", 1, 1, 999, 3, {{1, 0, 0, false}, {2, 0, 0, true}, {3, 0, 1, false}}, 1, 1, 160},
    {"Range3To999", 1, 3, 999, 4, {{3, 0, 0, false}, {4, 0, 0, true}}, 0, 151, 235},
    {"Range1To1StopsAfterTheSheet", 1, 1, 1, 5, {{1, 0, 0, false}, {2, 0, 0, true}}, 0, 1, 150},
    {"Range2To3", 1, 2, 3, 5, {{2, 0, 0, false}, {3, 0, 0, true}}, 0, 76, 225},
    {"BoundsSwappedLastOnALeftHalf",
     1,
     5,
     3,
     6,
     {{3, 0, 0, false}, {4, 0, 0, true}, {5, 0, 1, false}, {6, 0, 1, true}},
     1,
     151,
     385},
    {"MultiDocumentIgnoresTheRange",
     2,
     4,
     999,
     3,
     {{1, 0, 0, false}, {2, 0, 0, true}, {3, 0, 1, false}},
     1,
     1,
     160},
};

class RangeTest : public PagingTest, public ::testing::WithParamInterface<TRangeCase> {};

TEST_P(RangeTest, PrintsThePagesOfTheRangeOnTheirHalves) {
  const TRangeCase& c = GetParam();
  Options.SetPageMin(c.PageMin);
  Options.SetPageMax(c.PageMax);
  BeginJob(c.DocumentCount);
  PrintDocument("doc.txt", Document(c.Pages));
  EXPECT_EQ(Placed(), c.Expected);
  EXPECT_EQ(Layout.PageState.SheetCount, c.SheetCount);
  EXPECT_EQ(Recorder().Of(TCallKind::StartPage).size(), c.SheetCount + 1u);
  const std::vector<std::string> lines = BodyLines();
  // Stops the test here if nothing was drawn, since front() and back() need a non-empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "L" + std::to_string(c.FirstLine));
  EXPECT_EQ(lines.back(), "L" + std::to_string(c.LastLine));
  // Together with the first and last line, the count shows that no line was dropped or drawn twice
  // at a page change.
  EXPECT_EQ(lines.size(), c.LastLine - c.FirstLine + 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The upper end at its maximum, 999, prints a longer document to its end; an upper end below the
// maximum still stops the document there.
TEST_F(PagingTest, TheMaximalUpperEndPrintsALongerDocumentWhole) {
  struct {
    int PageMax;
    std::string LastLine;
    int SheetCount;
  } const cases[] = {{999, "L75010", 500}, {998, "L74850", 498}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.PageMax);
    Options.SetPageMax(c.PageMax);
    Recorder().Calls.clear();
    BeginJob();
    PrintDocument("doc.txt", Document(1001));
    EXPECT_EQ(BodyLines().back(), c.LastLine);
    EXPECT_EQ(Layout.PageState.SheetCount, c.SheetCount);
  }
}

struct TPackedCase {
  const char* Name;
  std::string First;  // the first document's text
  // The pages of both documents in print order; the last entry is the single page of the second
  // document.
  std::vector<TPlaced> Expected;
  int SheetCount;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const TPackedCase& c, std::ostream* out) {
  *out << c.Name;
}

// A first document that fills its last page ends there, and the next one takes the next half.
const TPackedCase kPackedCases[] = {
    {"FirstEndsOnALeftHalf",
     Document(3),
     {{1, 0, 0, false}, {2, 0, 0, true}, {3, 0, 1, false}, {1, 0, 1, true}},
     1},
    {"FirstFillsOnePage", NumberedLines(kLinesPerPage), {{1, 0, 0, false}, {1, 0, 0, true}}, 0},
    {"FirstFillsTwoPages",
     NumberedLines(2 * kLinesPerPage),
     {{1, 0, 0, false}, {2, 0, 0, true}, {1, 0, 1, false}},
     1},
    {"FirstIsEmpty", "", {{1, 0, 0, false}, {1, 0, 0, true}}, 0},
};

class PackedTest : public PagingTest, public ::testing::WithParamInterface<TPackedCase> {};

// A document of exactly 75 lines must not open an empty second page, and an empty document still
// uses up one half with its header.
TEST_P(PackedTest, NextDocumentStartsOnTheNextFreeHalf) {
  const TPackedCase& c = GetParam();
  BeginJob(2);
  PrintDocument("a.txt", c.First);
  PrintDocument("b.txt", Document(1));
  EXPECT_EQ(Placed(), c.Expected);
  EXPECT_EQ(Layout.PageState.SheetCount, c.SheetCount);
  EXPECT_EQ(Recorder().Of(TCallKind::StartPage).size(), c.SheetCount + 1u);
  // The second document's title is centred on its half: 150 + 1640 - 5 * 38 / 2 on the left,
  // 3420 further on the right.
  const std::vector<TRecordedCall> texts = TextOuts();
  const auto title = std::find_if(texts.begin(), texts.end(),
                                  [](const TRecordedCall& t) { return t.Text == "b.txt"; });
  ASSERT_NE(title, texts.end());
  EXPECT_EQ(title->X, c.Expected.back().Right ? 5115 : 1695);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedTest, ::testing::ValuesIn(kPackedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Document(2) ends on a right half, so the next free half would be a left one on a new sheet
// anyway; the new job also has to restart the sheet index at 0.
TEST_F(PagingTest, JobAfterAJobEndingOnARightHalfStartsOnTheLeft) {
  BeginJob(2);
  PrintDocument("a.txt", Document(2));
  NextJob();
  PrintDocument("b.txt", Document(1));
  EXPECT_EQ(Placed(), (std::vector<TPlaced>{{1, 0, 0, false}, {2, 0, 0, true}, {1, 1, 0, false}}));
  EXPECT_EQ(Layout.PageState.SheetCount, 0);
}

TEST_F(PagingTest, GutterWidthFollowsTheLinesNumberedAtThePageStart) {
  Options.PrintLineNumber = true;
  // The expected widths match the digits of LineNumber + 100, with at least three: 899 gives 999
  // and 3 digits, 900 gives 1000 and 4. The gutter is fixed at the page start, so it has to hold
  // the numbers still to come on that page.
  const struct {
    int LineNumber;
    int Digits;
  } cases[] = {{0, 3}, {899, 3}, {900, 4}, {950, 4}, {9899, 4}, {9900, 5}};
  BeginJob(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LineNumber);
    Layout.PageState.OnRightHalf = true;  // each advance starts a left half
    Layout.PageState.LineNumber = c.LineNumber;
    ASSERT_TRUE(Layout.AdvancePage(*this));
    const TPageState& s = Layout.PageState;
    EXPECT_EQ(s.GutterDigitsWidth, c.Digits * 30);
    EXPECT_EQ(s.GutterGap, 60);
    // With 3 digits the numbers end at 200 + 90 - 25 = 265, the text starts at 325 and 3180 - 90 -
    // 60 = 3030 is left for it.
    EXPECT_EQ(s.NumberRight, 200 + c.Digits * 30 - 25);
    EXPECT_EQ(s.LineX, s.NumberRight + 60);
    EXPECT_EQ(s.LineY, 248);
    EXPECT_EQ(Layout.AvailableWidth(), 3180 - c.Digits * 30 - 60);
  }
}

TEST_F(PagingTest, TextStartsAtTheInsetOfEitherHalfWithoutLineNumbers) {
  BeginJob(2);
  // The first advance after BeginJob lands on the left half, the second on the right half of the
  // same sheet, 3420 further along.
  ASSERT_TRUE(Layout.AdvancePage(*this));
  EXPECT_EQ(Layout.PageState.LineX, 200);
  ASSERT_TRUE(Layout.AdvancePage(*this));
  EXPECT_EQ(Layout.PageState.LineX, 3620);
  EXPECT_EQ(Layout.PageState.LineY, 248);
  EXPECT_EQ(Layout.AvailableWidth(), 3180);
}

struct TRect {
  int X1, Y1, X2, Y2;
  bool operator==(const TRect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << "(" << r.X1 << "," << r.Y1 << ")-(" << r.X2 << "," << r.Y2 << ")";
}

struct TFrameCase {
  const char* Name;
  bool Frame, Header;
  std::vector<TRect> Rects;
};

// With a header the frame is two boxes that share the edge at 218, the header band 98 high and the
// body below it; without one a single box spans both.
const TFrameCase kFrameCases[] = {
    {"FrameAndHeader", true, true, {{150, 120, 3430, 218}, {150, 218, 3430, 4680}}},
    {"FrameOnly", true, false, {{150, 120, 3430, 4680}}},
    {"HeaderOnly", false, true, {}},
    {"Neither", false, false, {}},
};

class FrameTest : public PagingTest, public ::testing::WithParamInterface<TFrameCase> {};

TEST_P(FrameTest, DrawsFramesAndHeaderAsAsked) {
  const TFrameCase& c = GetParam();
  Options.PrintHeader = c.Header;
  Options.PrintFrameLine = c.Frame;
  BeginJob();
  // A width other than 4, set after BeginJob, so the checks below show that DrawFrameAndHeader
  // sets the pen itself, even in the cases that draw no rectangle.
  Canvas.Pen.Width = 1;
  Layout.PageState.DocumentTitle = "docs/Name.txt";
  Layout.PageState.DateTimeText = "2024/03/09 23:59";
  Layout.PageState.PageNumber = 12;
  Layout.DrawFrameAndHeader(*this);

  std::vector<TRect> rects;
  for (const TRecordedCall& call : Recorder().Of(TCallKind::Rectangle)) {
    rects.push_back({call.X, call.Y, call.X2, call.Y2});
    EXPECT_EQ(call.PenWidth, 4);
  }
  EXPECT_EQ(rects, c.Rects);
  EXPECT_EQ(Canvas.Pen.Width, 4);
  // The three texts are title, page label and date with time.
  EXPECT_EQ(TextOuts().size(), c.Header ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PagingTest, HeaderTextsSitAtTheirPlacesInTheirFonts) {
  BeginJob();
  Layout.PageState.DocumentTitle = "docs/Name.txt";
  Layout.PageState.DateTimeText = "2024/03/09 23:59";
  Layout.PageState.PageNumber = 12;
  // Left half from 150, right half from 3570; both 3280 wide. Characters are 38 wide at 9 points
  // and 34 at 8 points.
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right" : "left");
    // Drops the calls of the previous half, so that texts[0] to texts[2] belong to this one.
    Recorder().Calls.clear();
    Layout.PageState.OnRightHalf = right;
    Layout.DrawFrameAndHeader(*this);
    const int shift = right ? 3420 : 0;
    const std::vector<TRecordedCall> texts = TextOuts();
    ASSERT_EQ(texts.size(), 3u);
    // The title without its folder, centred: 150 + 1640 - 304 / 2.
    EXPECT_EQ(texts[0].Text, "Name.txt");
    EXPECT_EQ(texts[0].X, 1638 + shift);
    EXPECT_EQ(texts[0].Font.Size, 9);
    // The page number ends 50 before the page's right edge at 3430: 3430 - 50 - 204.
    EXPECT_EQ(texts[1].Text, "Page12");
    EXPECT_EQ(texts[1].X, 3176 + shift);
    EXPECT_EQ(texts[1].Font.Size, 8);
    EXPECT_EQ(texts[2].Text, "2024/03/09 23:59");
    EXPECT_EQ(texts[2].X, 200 + shift);
    EXPECT_EQ(texts[2].Font.Size, 8);
    for (const TRecordedCall& t : texts) {
      EXPECT_EQ(t.Y, kHeaderY);
      EXPECT_EQ(t.Font.Style & fsBold, fsBold);
    }
    // The header changes the shared canvas font, and the body text that follows relies on getting
    // 7 points without bold back.
    EXPECT_EQ(Canvas.Font.Size, 7);
    EXPECT_EQ(Canvas.Font.Style & fsBold, 0);
  }
}

}  // namespace
