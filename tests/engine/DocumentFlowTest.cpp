/*
 * Lays out short texts through the layout fixture and checks what was drawn, at which pixel and on
 * which page: line numbers, wrapping, blank lines, form feeds and the end of a document. Options
 * are set before BeginJob, which computes the geometry from them; PrintDocument then calls
 * LayOutPage until it returns false, and the fixture paints each operation on a recording canvas.
 * Body and Headers split the recorded text by its Y. A sheet holds two logical pages side by side,
 * so page labels and started sheets are counted apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/LayoutFixture.h"

namespace {

// One recorded text with its position in pixels. The defaulted comparison lets whole vectors of
// these be compared, so order, text and place are checked together.
struct TDrawn {
  std::string Text;
  int X, Y;
  bool operator==(const TDrawn&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the texts and positions
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const TDrawn& d) {
  return out << '"' << d.Text << "\" at (" << d.X << "," << d.Y << ")";
}

// Numbers are right-aligned to this x: "1" is 30 wide and starts at 235, "75" is 60 wide and
// starts at 205.
constexpr int kNumberRight = 265;  // 200 + 3 digits of 30 - 25
constexpr int kNumberedX = 325;    // kNumberRight + 2 digits of gap

class DocumentFlowTest : public LayoutTest {
 protected:
  // What was drawn outside the header band.
  std::vector<TDrawn> Body() {
    std::vector<TDrawn> body;
    for (const TRecordedCall& call : TextOuts())
      if (call.Y != kHeaderY) body.push_back({call.Text, call.X, call.Y});
    return body;
  }
  // Header texts in drawing order. Like Body, it reads all calls recorded since the last clear, so
  // a test that prints twice must clear Calls in between.
  std::vector<std::string> Headers() {
    std::vector<std::string> headers;
    for (const TRecordedCall& call : TextOuts())
      if (call.Y == kHeaderY) headers.push_back(call.Text);
    return headers;
  }
};

TEST_F(DocumentFlowTest, BlankLinesTakeALineAndANumberUnlessSkipped) {
  Options.PrintLineNumber = true;
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "kept");
    // Both passes share one fixture; without this the second would also see the texts of the
    // first.
    Recorder().Calls.clear();
    Options.SkipBlankLine = skip;
    BeginJob();
    PrintDocument("t", "a\r\n\r\nb");
    const int y2 = kFirstLineY + 58;
    const std::vector<TDrawn> expected = skip ? std::vector<TDrawn>{{"1", 235, kFirstLineY},
                                                                    {"a", kNumberedX, kFirstLineY},
                                                                    {"2", 235, y2},
                                                                    {"b", kNumberedX, y2}}
                                              : std::vector<TDrawn>{{"1", 235, kFirstLineY},
                                                                    {"a", kNumberedX, kFirstLineY},
                                                                    {"2", 235, y2},
                                                                    {"3", 235, y2 + 58},
                                                                    {"b", kNumberedX, y2 + 58}};
    EXPECT_EQ(Body(), expected);
  }
}

TEST_F(DocumentFlowTest, LineSpaceHeightAddsToTheFontHeight) {
  // Lines then advance by 58 + 10 = 68 pixels, while the first stays at kFirstLineY because the
  // extra space does not come before it.
  Options.SetLineSpaceHeight(10);
  BeginJob();
  PrintDocument("t", "a\r\nb\r\nc");
  EXPECT_EQ(Body(), (std::vector<TDrawn>{{"a", 200, kFirstLineY},
                                         {"b", 200, kFirstLineY + 68},
                                         {"c", 200, kFirstLineY + 136}}));
}

TEST_F(DocumentFlowTest, NumbersEndAtTheGutterAndAWrappedLineIsNumberedOnce) {
  Options.PrintLineNumber = true;
  BeginJob();
  // 3180 less a gutter of 150 leaves 3030: 101 characters of 30 to a piece.
  PrintDocument("t", std::string(250, 'x') + "\r\ny");
  const int y = kFirstLineY;
  EXPECT_EQ(Body(), (std::vector<TDrawn>{{"1", kNumberRight - 30, y},
                                         {std::string(101, 'x'), kNumberedX, y},
                                         {std::string(101, 'x'), kNumberedX, y + 58},
                                         {std::string(48, 'x'), kNumberedX, y + 116},
                                         {"2", kNumberRight - 30, y + 174},
                                         {"y", kNumberedX, y + 174}}));
}

TEST_F(DocumentFlowTest, NumberingStartsAtOneOnTheFirstPrintedPage) {
  Options.PrintLineNumber = true;
  Options.SetPageMin(3);
  BeginJob();
  // 155 lines fill pages 1 and 2, which PageMin leaves out, and put L151 to L155 on page 3. Each
  // of these five draws a number and a text, hence ten entries, with the numbers at the even
  // indexes.
  PrintDocument("t", NumberedLines(2 * kLinesPerPage + 5));
  const std::vector<TDrawn> body = Body();
  // An assertion that ends the test, because the lines below index up to body[8].
  ASSERT_EQ(body.size(), 10u);
  EXPECT_EQ(body[0], (TDrawn{"1", kNumberRight - 30, kFirstLineY}));
  EXPECT_EQ(body[1].Text, "L151");
  EXPECT_EQ(body[8].Text, "5");
}

// One way for a document to end. NewPages counts the sheets begun after the first, not logical
// pages: pages 1 and 2 share the first sheet, so three or four pages give 1.
struct TDocumentEndCase {
  const char* Name;
  std::string Text;
  bool FormFeeds, LineNumbers, SkipBlankLines;
  std::vector<std::string> Pages;  // the page labels of the headers
  int NewPages;
  TDrawn Last;  // the last thing drawn outside the header band
};

// GoogleTest calls this to describe the parameter of a failing test; without it the struct would
// be shown as raw bytes.
void PrintTo(const TDocumentEndCase& c, std::ostream* out) {
  *out << c.Name;
}

// x of the text on the left and the right half without line numbers.
constexpr int kLeftX = 200;
// The left text x plus one page and the gap: 200 + 3280 + 140.
constexpr int kRightX = 3620;
// The 75th line starts at 248 + 74 * 58 = 4540. The text area is 4402 high and 75 * 58 = 4350, so
// a 76th line does not fit.
constexpr int kLastLineY = kFirstLineY + (kLinesPerPage - 1) * 58;

// The first ten cases end in a full page, a line break, form feeds or blanks, and must not gain a
// page for them. The last three have text after such a stretch, so the pages and lines between
// must count. With 75 lines, two empty ones and "b", the empty lines take the first two places of
// page 2 and "b" lands 2 * 58 = 116 down, its x shifted by the gutter to 3620 + 125.
const TDocumentEndCase kDocumentEndCases[] = {
    {"OnePageFull",
     NumberedLines(kLinesPerPage),
     false,
     false,
     false,
     {"Page1"},
     0,
     {"L75", kLeftX, kLastLineY}},
    {"OnePageFullAndALineBreak",
     NumberedLines(kLinesPerPage) + "\r\n",
     false,
     false,
     false,
     {"Page1"},
     0,
     {"L75", kLeftX, kLastLineY}},
    {"OnePageAndOneLine",
     NumberedLines(kLinesPerPage + 1),
     false,
     false,
     false,
     {"Page1", "Page2"},
     0,
     {"L76", kRightX, kFirstLineY}},
    {"TwoPagesFull",
     NumberedLines(2 * kLinesPerPage),
     false,
     false,
     false,
     {"Page1", "Page2"},
     0,
     {"L150", kRightX, kLastLineY}},
    {"TwoPagesFullAndAFormFeed",
     NumberedLines(2 * kLinesPerPage) + "\f",
     true,
     false,
     false,
     {"Page1", "Page2"},
     0,
     {"L150", kRightX, kLastLineY}},
    // The page after would have been the left half of a sheet of its own.
    {"FourPagesFull",
     NumberedLines(4 * kLinesPerPage),
     false,
     false,
     false,
     {"Page1", "Page2", "Page3", "Page4"},
     1,
     {"L300", kRightX, kLastLineY}},
    {"FormFeedLast", "a\f", true, false, false, {"Page1"}, 0, {"a", kLeftX, kFirstLineY}},
    {"FormFeedOnALineOfItsOwnWithBlankLinesSkipped",
     "a\r\n\f",
     true,
     false,
     true,
     {"Page1"},
     0,
     {"a", kLeftX, kFirstLineY}},
    {"FormFeedsBlanksAndEmptyLinesLast",
     "a\r\n\f\r\n \t\f\r\n\r\n",
     true,
     false,
     false,
     {"Page1"},
     0,
     {"a", kLeftX, kFirstLineY}},
    // Blank lines that fit still take their numbers; those that would need a page of their own
    // are not printed.
    {"EmptyLinesPastThePageEndWithNumbers",
     NumberedLines(kLinesPerPage - 1) + "\r\n\r\n\r\n",
     false,
     true,
     false,
     {"Page1"},
     0,
     {"75", kNumberRight - 60, kLastLineY}},
    // What the document still draws keeps its page, its place and its number.
    {"FormFeedsMakeABlankPageBeforeText",
     "a\f\fb",
     true,
     false,
     false,
     {"Page1", "Page2", "Page3"},
     1,
     {"b", kLeftX, kFirstLineY}},
    {"EmptyLinesBeforeTextOnTheNextPage",
     NumberedLines(kLinesPerPage) + "\r\n\r\n\r\nb",
     false,
     true,
     false,
     {"Page1", "Page2"},
     0,
     {"b", kRightX + kNumberedX - kLeftX, kFirstLineY + 116}},
    {"BlanksBeforeTextOnTheNextPage",
     NumberedLines(kLinesPerPage) + "\r\n  x",
     false,
     false,
     false,
     {"Page1", "Page2"},
     0,
     {"  x", kRightX, kFirstLineY}},
};

class DocumentEndTest : public DocumentFlowTest,
                        public ::testing::WithParamInterface<TDocumentEndCase> {};

TEST_P(DocumentEndTest, TheNextPageIsBegunOnlyForSomethingDrawnOnIt) {
  const TDocumentEndCase& c = GetParam();
  Options.NewPageCharAvailable = c.FormFeeds;
  Options.PrintLineNumber = c.LineNumbers;
  Options.SkipBlankLine = c.SkipBlankLines;
  BeginJob();
  PrintDocument("t", c.Text);
  std::vector<std::string> labels;
  // Each page header also draws the title and the date; only the page labels tell which logical
  // pages were placed.
  for (const std::string& h : Headers())
    if (h.starts_with("Page")) labels.push_back(h);
  EXPECT_EQ(labels, c.Pages);
  EXPECT_EQ(Layout.PageState.SheetCount, c.NewPages);
  // BeginJob records the first StartPage itself, and the layout asks only for the sheets after it,
  // hence one more than NewPages.
  EXPECT_EQ(Recorder().Of(TCallKind::StartPage).size(), c.NewPages + 1u);
  const std::vector<TDrawn> body = Body();
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
  // drawn.
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.back(), c.Last);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentEndTest, ::testing::ValuesIn(kDocumentEndCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DocumentFlowTest, EmptyTextPrintsOnePageWithFrameAndHeader) {
  BeginJob();
  PrintDocument("dir/empty.txt", "");
  EXPECT_TRUE(Body().empty());
  // The header shows the file name without its directory.
  EXPECT_EQ(Headers(), (std::vector<std::string>{"empty.txt", "Page1", "09.03.24 23:59"}));
  EXPECT_EQ(Recorder().Of(TCallKind::Rectangle).size(), 2u);
  EXPECT_EQ(Layout.PageState.SheetCount, 0);
  EXPECT_TRUE(Layout.PageState.JobHasPage);
}

// A long document is laid out a page at a time: the first call places page 1, the next lays out
// its text and places page 2, and the rest of the text is not yet looked at.
TEST_F(DocumentFlowTest, LaysOutOnePageAtATime) {
  BeginJob();
  const std::string text = NumberedLines(1000 * kLinesPerPage);
  Layout.BeginDocument("t", "09.03.24 23:59", text, *this);
  // Ops is never cleared during the test, so these counts are totals since BeginDocument.
  const auto count = [this](TDrawKind kind) {
    return std::count_if(Ops.begin(), Ops.end(),
                         [kind](const TDrawOp& op) { return op.Kind == kind; });
  };
  EXPECT_EQ(count(TDrawKind::Page), 1);
  EXPECT_EQ(count(TDrawKind::Text), 0);

  ASSERT_TRUE(Layout.LayOutPage(*this));
  EXPECT_EQ(count(TDrawKind::Page), 2);
  EXPECT_EQ(count(TDrawKind::Text), kLinesPerPage);
  // The last operation belongs to the header of page 2, on the right half: that page is placed,
  // but none of its text is drawn yet.
  EXPECT_EQ(Ops.back(), (TDrawOp{TDrawKind::Header, 3620, kHeaderY, 0, 0, 1, "09.03.24 23:59"}));
  EXPECT_EQ(Layout.PageState.PageNumber, 2);
  // The text is 588892 bytes, which gives a bound of 654. The 75 lines of page 1 take 366 bytes
  // with their breaks and two pages would take 792, so reading a full page ahead fails here.
  EXPECT_LT(Layout.Lines.TextDone(), text.size() / 900);

  ASSERT_TRUE(Layout.LayOutPage(*this));
  // Page 3 does not fit beside page 2, so placing it begins the second sheet.
  EXPECT_EQ(count(TDrawKind::NewSheet), 1);
  EXPECT_EQ(count(TDrawKind::Text), 2 * kLinesPerPage);
}

TEST_F(DocumentFlowTest, FormFeedPageBreakSurvivesBlankLineSkipping) {
  Options.NewPageCharAvailable = true;
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "kept");
    Recorder().Calls.clear();
    Options.SkipBlankLine = skip;
    BeginJob();
    // The form feed stands at the start of the second source line, after a line break. It must
    // move "b" to page 2 in both passes, though skipping drops the empty line before "c".
    PrintDocument("t", "a\r\n\fb\r\n\r\nc");
    // Page 2 is the right half; a kept blank line takes one line there.
    const std::vector<TDrawn> expected = skip ? std::vector<TDrawn>{{"a", 200, kFirstLineY},
                                                                    {"b", 3620, kFirstLineY},
                                                                    {"c", 3620, kFirstLineY + 58}}
                                              : std::vector<TDrawn>{{"a", 200, kFirstLineY},
                                                                    {"b", 3620, kFirstLineY},
                                                                    {"c", 3620, kFirstLineY + 116}};
    EXPECT_EQ(Body(), expected);
  }
}

TEST_F(DocumentFlowTest, NoRoomLeftByTheGutterStillEndsTheDocument) {
  // A page 200 wide leaves 100 for text, less than the gutter of 5 digit widths.
  Options.PrintLineNumber = true;
  // The width leaves (840 - 440) / 2 = 200 for each page. The geometry check passes, since it sees
  // the 100 pixels of text area before the gutter of 150 is taken off.
  BeginJob(1, 2 * 150 + 140 + 400);
  PrintDocument("t", "abc\r\nd");
  EXPECT_LT(Layout.AvailableWidth(), 0);
  std::vector<std::string> texts;
  for (const TDrawn& d : Body()) texts.push_back(d.Text);
  // With -50 pixels available, a piece still takes one character, which is what lets the layout
  // reach the end. Only the first piece of "abc" is numbered.
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "a", "b", "c", "2", "d"}));
}

}  // namespace
