#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "tests/engine/EngineFixture.h"

namespace {

struct TDrawn {
  std::string Text;
  int X, Y;
  bool operator==(const TDrawn&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TDrawn& d) {
  return out << '"' << d.Text << "\" at (" << d.X << "," << d.Y << ")";
}

constexpr int kHeaderY = 140;
constexpr int kFirstLineY = 248;   // MarginTop 120 + HeaderHeight 98 + InsetTop 30
constexpr int kNumberRight = 265;  // 200 + 3 digits of 30 - 25
constexpr int kNumberedX = 325;    // kNumberRight + 2 digits of gap

class DocumentFlowTest : public EngineTest {
 protected:
  void TearDown() override {
    Application().OnProcessMessages = nullptr;
    EngineTest::TearDown();
  }
  // What was drawn outside the header band.
  std::vector<TDrawn> Body() {
    std::vector<TDrawn> body;
    for (const TRecordedCall& call : TextOuts())
      if (call.Y != kHeaderY) body.push_back({call.Text, call.X, call.Y});
    return body;
  }
  std::vector<std::string> Headers() {
    std::vector<std::string> headers;
    for (const TRecordedCall& call : TextOuts())
      if (call.Y == kHeaderY) headers.push_back(call.Text);
    return headers;
  }
};

TEST_F(DocumentFlowTest, BlankLinesTakeALineAndANumberUnlessSkipped) {
  PrintOptions().PrintLineNumber = true;
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "kept");
    Recorder().Calls.clear();
    PrintOptions().SkipBlankLine = skip;
    BeginJob();
    Engine.PrintDocument("t", "a\r\n\r\nb");
    KwPrinter->EndDoc();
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
  PrintOptions().SetLineSpaceHeight(10);
  BeginJob();
  Engine.PrintDocument("t", "a\r\nb\r\nc");
  EXPECT_EQ(Body(), (std::vector<TDrawn>{{"a", 200, kFirstLineY},
                                         {"b", 200, kFirstLineY + 68},
                                         {"c", 200, kFirstLineY + 136}}));
}

TEST_F(DocumentFlowTest, NumbersEndAtTheGutterAndAWrappedLineIsNumberedOnce) {
  PrintOptions().PrintLineNumber = true;
  BeginJob();
  // 3180 less a gutter of 150 leaves 3030: 101 characters of 30 to a piece.
  Engine.PrintDocument("t", std::string(250, 'x') + "\r\ny");
  const int y = kFirstLineY;
  EXPECT_EQ(Body(), (std::vector<TDrawn>{{"1", kNumberRight - 30, y},
                                         {std::string(101, 'x'), kNumberedX, y},
                                         {std::string(101, 'x'), kNumberedX, y + 58},
                                         {std::string(48, 'x'), kNumberedX, y + 116},
                                         {"2", kNumberRight - 30, y + 174},
                                         {"y", kNumberedX, y + 174}}));
}

TEST_F(DocumentFlowTest, NumberingStartsAtOneOnTheFirstPrintedPage) {
  PrintOptions().PrintLineNumber = true;
  PrintOptions().SetPageMin(3);
  BeginJob();
  Engine.PrintDocument("t", NumberedLines(2 * kLinesPerPage + 5));
  const std::vector<TDrawn> body = Body();
  ASSERT_EQ(body.size(), 10u);
  EXPECT_EQ(body[0], (TDrawn{"1", kNumberRight - 30, kFirstLineY}));
  EXPECT_EQ(body[1].Text, "L151");
  EXPECT_EQ(body[8].Text, "5");
}

struct TDocumentEndCase {
  const char* Name;
  std::string Text;
  bool FormFeeds, LineNumbers, SkipBlankLines;
  std::vector<std::string> Pages;  // the page labels of the headers
  int NewPages;
  TDrawn Last;  // the last thing drawn outside the header band
};

void PrintTo(const TDocumentEndCase& c, std::ostream* out) {
  *out << c.Name;
}

// x of the text on the left and the right half without line numbers.
constexpr int kLeftX = 200;
constexpr int kRightX = 3620;
constexpr int kLastLineY = kFirstLineY + (kLinesPerPage - 1) * 58;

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
  PrintOptions().NewPageCharAvailable = c.FormFeeds;
  PrintOptions().PrintLineNumber = c.LineNumbers;
  PrintOptions().SkipBlankLine = c.SkipBlankLines;
  BeginJob();
  Engine.PageState.SheetCount = 0;
  Engine.PrintDocument("t", c.Text);
  std::vector<std::string> labels;
  for (const std::string& h : Headers())
    if (h.starts_with("Page")) labels.push_back(h);
  EXPECT_EQ(labels, c.Pages);
  EXPECT_EQ(Engine.PageState.SheetCount, c.NewPages);
  EXPECT_EQ(Recorder().Of(TCallKind::StartPage).size(), c.NewPages + 1u);
  const std::vector<TDrawn> body = Body();
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.back(), c.Last);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentEndTest, ::testing::ValuesIn(kDocumentEndCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DocumentFlowTest, EmptyTextPrintsOnePageWithFrameAndHeader) {
  BeginJob();
  Engine.PrintDocument("dir/empty.txt", "");
  EXPECT_TRUE(Body().empty());
  EXPECT_EQ(Headers(), (std::vector<std::string>{"empty.txt", "Page1", "09.03.24 23:59"}));
  EXPECT_EQ(Recorder().Of(TCallKind::Rectangle).size(), 2u);
  EXPECT_EQ(Engine.PageState.SheetCount, 0);
  EXPECT_TRUE(Engine.PageState.JobHasPage);
}

TEST_F(DocumentFlowTest, OneDateAndTimeForAllPagesOfADocument) {
  // The document starts a second before midnight; every later reading is the next day.
  int readings = 0;
  SetDateTimeClock([&readings] {
    return readings++ == 0 ? QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
                           : QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1));
  });
  BeginJob();
  Engine.PrintDocument("t", NumberedLines(3 * kLinesPerPage + 1));  // 4 pages
  std::vector<std::string> dates;
  for (const TRecordedCall& call : TextOuts())
    if (call.Y == kHeaderY && (call.X == 200 || call.X == 3620)) dates.push_back(call.Text);
  EXPECT_EQ(dates, std::vector<std::string>(4, "31.12.24 23:59"));
}

TEST_F(DocumentFlowTest, FormFeedPageBreakSurvivesBlankLineSkipping) {
  PrintOptions().NewPageCharAvailable = true;
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "kept");
    Recorder().Calls.clear();
    PrintOptions().SkipBlankLine = skip;
    BeginJob();
    Engine.PrintDocument("t", "a\r\n\fb\r\n\r\nc");
    KwPrinter->EndDoc();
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
  ThePrinter().Height = 2 * 150 + 140 + 400;
  PrintOptions().PrintLineNumber = true;
  BeginJob();
  Engine.PrintDocument("t", "abc\r\nd");
  EXPECT_LT(Engine.AvailableWidth(), 0);
  std::vector<std::string> texts;
  for (const TDrawn& d : Body()) texts.push_back(d.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "a", "b", "c", "2", "d"}));
}

TEST_F(DocumentFlowTest, LetsMessagesRunBeforeEveryPieceAndPageAdvance) {
  int pumped = 0;
  Application().OnProcessMessages = [&pumped] { ++pumped; };
  BeginJob();
  Engine.PrintDocument("t", NumberedLines(kLinesPerPage + 1));
  EXPECT_EQ(pumped, kLinesPerPage + 1 + 1);
}

TEST_F(DocumentFlowTest, ASecondRequestCannotResetTheRunningOne) {
  Engine.BeginRequest(1);
  BeginJob();
  const TSheetGeometry geometry = Engine.SheetGeometry;
  int refused = 0;
  Application().OnProcessMessages = [&] {
    // What a request started from the message pump would do first.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { Engine.BeginRequest(3); },
             [&] { Engine.ComputeGeometry(); },
             [&] { Engine.PrintDocument("other", "x"); },
         }) {
      try {
        attempt();
      } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message, "印刷中");
        ++refused;
      }
    }
  };
  PrintOptions().SetOffset(0);
  // Three pages on two sheets: every piece and both page advances let messages run.
  Engine.PrintDocument("t", NumberedLines(2 * kLinesPerPage + 1));
  Application().OnProcessMessages = nullptr;
  EXPECT_EQ(refused, 3 * (2 * kLinesPerPage + 1 + 2));
  EXPECT_EQ(Engine.PageState.DocumentCount, 1);
  EXPECT_EQ(Engine.PageState.SheetCount, 1);
  EXPECT_EQ(Engine.SheetGeometry.PageGap, geometry.PageGap);
  EXPECT_EQ(Body().size(), 2u * kLinesPerPage + 1);
  Engine.EndRequest();
  EXPECT_NO_THROW(Engine.BeginRequest(3));
  EXPECT_EQ(Engine.PageState.DocumentCount, 3);
  EXPECT_EQ(Engine.PageState.SheetCount, 0);
}

}  // namespace
