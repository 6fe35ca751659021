// Sheets laid out for showing are the sheets the printer prints: for the same files and options,
// the draw calls of every sheet equal those a print request makes on the fake spooler, and sheets
// are laid out only as far as they are asked for.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/UTimeString.h"
#include "jobs/PrintJobs.h"
#include "platform/Encoding.h"
#include "preview/SheetPreview.h"
#include "tests/jobs/JobsFixture.h"

namespace {

// A draw call as text: what, where, in which font or pen.
std::string Describe(const TRecordedCall& call) {
  if (call.Kind == TCallKind::Rectangle)
    return "R " + std::to_string(call.X) + "," + std::to_string(call.Y) + "-" +
           std::to_string(call.X2) + "," + std::to_string(call.Y2) + " pen " +
           std::to_string(call.PenWidth);
  return "T " + std::to_string(call.X) + "," + std::to_string(call.Y) + " " + call.Font.Name + " " +
         std::to_string(call.Font.Size) + "pt/" + std::to_string(call.Font.PixelsPerInch) +
         (call.Font.Style & fsBold ? " bold " : " ") + SjisToUtf8(call.Text);
}

using TSheetCalls = std::vector<std::vector<std::string>>;

// The draw calls of every sheet the spooler received, in order.
TSheetCalls PrintedSheets(const std::vector<TRecordedCall>& calls) {
  TSheetCalls sheets;
  for (const TRecordedCall& call : calls) {
    if (call.Kind == TCallKind::StartPage) sheets.emplace_back();
    if ((call.Kind == TCallKind::TextOut || call.Kind == TCallKind::Rectangle) && !sheets.empty())
      sheets.back().push_back(Describe(call));
  }
  return sheets;
}

// The draw calls of a laid-out sheet painted on a recording canvas.
std::vector<std::string> PaintedSheet(TRequestSheets& request, const TSheetOps& sheet) {
  TRecordingCanvas canvas;
  canvas.Font = request.Font();
  for (const TDrawOp& op : sheet) PaintOp(op, canvas);
  std::vector<std::string> calls;
  for (const TRecordedCall& call : canvas.Device.Calls) calls.push_back(Describe(call));
  return calls;
}

// The draw calls of every laid-out sheet, in order.
TSheetCalls PaintedSheets(TRequestSheets& request) {
  TSheetCalls sheets;
  for (int i = 0; const TSheetOps* sheet = request.Sheet(i); ++i)
    sheets.push_back(PaintedSheet(request, *sheet));
  return sheets;
}

struct TRequestCase {
  const char* Name;
  std::function<void(TPrintOptions&)> Options;
  std::vector<std::string> Texts;  // UTF-8, one file each
  bool OneJobPerFile = true;
};

void PrintTo(const TRequestCase& c, std::ostream* out) {
  *out << c.Name;
}

std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + " " + line + "\n";
  return text;
}

const std::string kMixed =
    "日本語とASCII\tタブ\t\tの後\n\n\n" + std::string(300, 'w') + "\n改ページの前\f改ページの後\n";

const TRequestCase kRequestCases[] = {
    {"DefaultsOverThreeSheets", [](TPrintOptions&) {}, {Lines(5 * kLinesPerPage, "text") + kMixed}},
    {"LineNumbersFormFeedsAndSkippedBlanks",
     [](TPrintOptions& o) {
       o.PrintLineNumber = true;
       o.NewPageCharAvailable = true;
       o.SkipBlankLine = true;
       o.SetTabSpace(8);
     },
     {kMixed + Lines(120, "numbered")}},
    {"OneJobPerFileBeginsEachOnItsSheet",
     [](TPrintOptions& o) { o.PrintFrameLine = false; },
     {Lines(3, "first"), Lines(kLinesPerPage + 4, "second"), Lines(2, "third")}},
    {"PackedFilesShareSheets",
     [](TPrintOptions& o) { o.PrintHeader = false; },
     {Lines(3, "first"), Lines(kLinesPerPage + 4, "second"), Lines(2, "third")},
     false},
    // Files of several sheets each: sheets begin inside each of them.
    {"OneJobPerFileOfSeveralSheets",
     [](TPrintOptions&) {},
     {Lines(2 * kLinesPerPage + 5, "first"), Lines(3 * kLinesPerPage, "second"),
      Lines(kLinesPerPage + 4, "third")}},
    {"PackedFilesOfSeveralSheets",
     [](TPrintOptions& o) { o.PrintLineNumber = true; },
     {Lines(2 * kLinesPerPage + 5, "first"), Lines(3 * kLinesPerPage, "second"),
      Lines(kLinesPerPage + 4, "third")},
     false},
    {"PageRangeOfOneFile",
     [](TPrintOptions& o) {
       o.SetPageMin(3);
       o.SetPageMax(5);
     },
     {Lines(6 * kLinesPerPage, "ranged")}},
    {"PortraitLargerFontAndLineSpacing",
     [](TPrintOptions& o) {
       o.poLandscape = false;
       o.FontSize = 11;
       o.SetLineSpaceHeight(30);
       o.SetOffset(40);
     },
     {Lines(200, "portrait") + kMixed}},
};

class RequestSheetsTest : public JobsTest, public testing::WithParamInterface<TRequestCase> {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    PreviousClock =
        SetDateTimeClock([] { return QDateTime(QDate(2024, 3, 9), QTime(23, 59, 58)); });
  }
  void TearDown() override {
    SetDateTimeClock(std::move(PreviousClock));
    JobsTest::TearDown();
  }

  std::vector<std::string> Files(const std::vector<std::string>& texts) {
    std::vector<std::string> paths;
    for (const std::string& text : texts)
      paths.push_back(File("file" + std::to_string(paths.size() + 1) + ".txt", text));
    return paths;
  }
  TDateTimeClock PreviousClock;
};

TEST_P(RequestSheetsTest, SheetsEqualThePrintedSheets) {
  const TRequestCase& c = GetParam();
  c.Options(PrintOptions());
  const std::vector<std::string> paths = Files(c.Texts);

  const int printed = PrintFiles(paths, c.OneJobPerFile);
  const TSheetCalls expected = PrintedSheets(Fake->Recorder.Calls);
  ASSERT_EQ(static_cast<int>(expected.size()), printed);
  ASSERT_GE(printed, 2);

  std::unique_ptr<TRequestSheets> request =
      LayOutOnPrinter(LoadRequestDocuments(paths), c.OneJobPerFile);
  const TSheetCalls shown = PaintedSheets(*request);
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], expected[i]) << "sheet " << i;
  EXPECT_TRUE(request->Complete());
  EXPECT_EQ(request->SheetCount(), printed);

  // With one sheet kept besides the first, the others are laid out again from where they began,
  // whichever way the pages are turned.
  request = LayOutOnPrinter(LoadRequestDocuments(paths), c.OneJobPerFile);
  request->SetKeptSheets(1);
  ASSERT_EQ(request->SheetCount(), printed);
  std::vector<int> order;
  for (int i = printed - 1; i >= 0; --i) order.push_back(i);
  for (int i = 1; i < printed; i += 2) order.push_back(i);
  for (const int i : order) {
    const TSheetOps* sheet = request->Sheet(i);
    ASSERT_NE(sheet, nullptr) << "sheet " << i;
    EXPECT_EQ(PaintedSheet(*request, *sheet), expected[i]) << "sheet " << i;
  }
  EXPECT_EQ(request->SheetsKept(), 2);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestSheetsTest, testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RequestSheetsTest, LaysOutOnlyTheSheetsAskedFor) {
  // 400 sheets' worth of text: asking for the first lays out the first and no more.
  const std::string text = Lines(800 * kLinesPerPage, "long");
  std::unique_ptr<TRequestSheets> request = LayOutOnPrinter({{"long.txt", Utf8ToSjis(text)}}, true);
  ASSERT_NE(request->Sheet(0), nullptr);
  EXPECT_EQ(request->SheetsLaidOut(), 1);
  // Its two pages, and the third, whose beginning finished it.
  EXPECT_EQ(request->PagesLaidOut(), 3);
  EXPECT_FALSE(request->Complete());

  ASSERT_NE(request->Sheet(9), nullptr);
  EXPECT_EQ(request->SheetsLaidOut(), 10);
  EXPECT_EQ(request->SheetCount(), 400);
  // Not every sheet stays laid out: a long request holds a few besides its text.
  EXPECT_EQ(request->SheetsKept(), TRequestSheets::kKeptSheets + 1);
  EXPECT_EQ(request->Sheet(400), nullptr);
  EXPECT_EQ(request->Sheet(-1), nullptr);
}

TEST_F(RequestSheetsTest, TakesTheOptionsAsTheyStoodWhenLaidOut) {
  std::unique_ptr<TRequestSheets> request =
      LayOutOnPrinter({{"a.txt", Lines(3 * kLinesPerPage, "a")}}, true);
  PrintOptions().PrintLineNumber = true;
  PrintOptions().PrintHeader = false;
  const TSheetOps* sheet = request->Sheet(1);
  ASSERT_NE(sheet, nullptr);
  for (const TDrawOp& op : *sheet) EXPECT_NE(op.Kind, TDrawKind::LineNumber);
  EXPECT_EQ(std::count_if(sheet->begin(), sheet->end(),
                          [](const TDrawOp& op) { return op.Kind == TDrawKind::Header; }),
            3);
}

TEST_F(RequestSheetsTest, FontWithoutRoomIsALayoutError) {
  PrintOptions().FontSize = 900;
  EXPECT_THROW(LayOutOnPrinter({{"a.txt", "a"}}, true), EPrintLayoutError);
}

}  // namespace
