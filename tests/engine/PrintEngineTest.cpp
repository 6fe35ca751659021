// The engine on the printer object: job set-up from the printer's page and font, the layout drawn
// on the open job, the clock read once a document, the message pump and one request at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/UPrint.h"
#include "engine/UTimeString.h"
#include "platform/Forms.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "tests/engine/GermanLocale.h"
#include "tests/engine/LayoutFixture.h"
#include "tests/support/FakeSpooler.h"

namespace {

// One landscape printer of 7000 x 4800 pixels at 600 dpi on the fake spooler, the default options
// and a fixed clock.
class PrintEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintOptions().Reset();
    TFakePrinter printer;
    printer.Name = "Fake";
    printer.Orientation = DMORIENT_LANDSCAPE;
    Fake->Printers = {printer};
    Fake->Default = "Fake";
    InitializeKwPrinters();
    PreviousClock =
        SetDateTimeClock([] { return QDateTime(QDate(2024, 3, 9), QTime(23, 59, 58)); });
  }
  void TearDown() override {
    Application().OnProcessMessages = nullptr;
    if (KwPrinter->Printing()) KwPrinter->Abort();
    FinalizeKwPrinters();
    SetDateTimeClock(std::move(PreviousClock));
    PrintOptions().Reset();
  }

  TRecordingDevice& Recorder() { return Fake->Recorder; }
  std::vector<TRecordedCall> TextOuts() { return Recorder().Of(TCallKind::TextOut); }

  TFakeSpoolerGuard Fake;
  TPrintEngine Engine;
  TDateTimeClock PreviousClock;
};

TEST_F(PrintEngineTest, LaysOutOnThePrintersPageInItsFontAndDrawsOnTheOpenJob) {
  PrintOptions().PrintLineNumber = true;
  Engine.BeginRequest(1);
  Engine.BeginJob("job");
  const TSheetGeometry& g = Engine.SheetGeometry();
  EXPECT_EQ(g.SheetWidth, 7000);
  EXPECT_EQ(g.SheetHeight, 4800);
  EXPECT_EQ(g.HeaderHeight, 98);  // the font of 7 points at 600 dpi is 58 high
  EXPECT_EQ(g.DigitWidth, 30);

  // Three pages: the third on a new sheet.
  Engine.PrintDocument("dir/doc.txt", NumberedLines(2 * kLinesPerPage + 1));
  EXPECT_EQ(Engine.PageState().SheetCount, 1);
  EXPECT_EQ(Recorder().Of(TCallKind::StartPage).size(), 2u);
  EXPECT_EQ(Recorder().Of(TCallKind::Rectangle).size(), 6u);
  for (const TRecordedCall& r : Recorder().Of(TCallKind::Rectangle)) EXPECT_EQ(r.PenWidth, 4);

  const std::vector<TRecordedCall> texts = TextOuts();
  ASSERT_GE(texts.size(), 5u);
  // Title, page label and date and time of page 1, in bold, then its first line and its number.
  EXPECT_EQ(texts[0].Text, "doc.txt");
  EXPECT_EQ(texts[1].Text, "Page1");
  EXPECT_EQ(texts[2].Text, "09.03.24 23:59");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i].Y, kHeaderY);
    EXPECT_EQ(texts[i].Font.Style & fsBold, fsBold);
  }
  EXPECT_EQ(texts[0].Font.Size, 9);
  EXPECT_EQ(texts[1].Font.Size, 8);
  EXPECT_EQ(texts[3].Text, "1");
  EXPECT_EQ(texts[3].X, 235);  // ends at 200 + 3 digits of 30 - 25
  EXPECT_EQ(texts[4].Text, "L1");
  EXPECT_EQ(texts[4].X, 325);
  EXPECT_EQ(texts[4].Y, kFirstLineY);
  EXPECT_EQ(texts[4].Font.Size, 7);
  EXPECT_EQ(texts[4].Font.Style & fsBold, 0);
  EXPECT_EQ(texts.back().Text, "L151");
  Engine.EndRequest();
}

TEST_F(PrintEngineTest, OneDateAndTimeForAllPagesOfADocument) {
  // The document starts a second before midnight; every later reading is the next day.
  int readings = 0;
  SetDateTimeClock([&readings] {
    return readings++ == 0 ? QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
                           : QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1));
  });
  Engine.BeginJob("job");
  Engine.PrintDocument("t", NumberedLines(3 * kLinesPerPage + 1));  // 4 pages
  std::vector<std::string> dates;
  for (const TRecordedCall& call : TextOuts())
    if (call.Y == kHeaderY && (call.X == 200 || call.X == 3620)) dates.push_back(call.Text);
  EXPECT_EQ(dates, std::vector<std::string>(4, "31.12.24 23:59"));
}

TEST_F(PrintEngineTest, LetsMessagesRunBeforeEveryPieceAndPageAdvance) {
  int pumped = 0;
  Application().OnProcessMessages = [&pumped] { ++pumped; };
  Engine.BeginJob("job");
  Engine.PrintDocument("t", NumberedLines(kLinesPerPage + 1));
  EXPECT_EQ(pumped, kLinesPerPage + 1 + 1);
}

TEST_F(PrintEngineTest, ASecondRequestCannotResetTheRunningOne) {
  Engine.BeginRequest(1);
  Engine.BeginJob("job");
  const TSheetGeometry geometry = Engine.SheetGeometry();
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
  EXPECT_EQ(Engine.PageState().DocumentCount, 1);
  EXPECT_EQ(Engine.PageState().SheetCount, 1);
  EXPECT_EQ(Engine.SheetGeometry().PageGap, geometry.PageGap);
  std::size_t lines = 0;
  for (const TRecordedCall& call : TextOuts()) lines += call.Y != kHeaderY;
  EXPECT_EQ(lines, 2u * kLinesPerPage + 1);
  Engine.EndRequest();
  EXPECT_NO_THROW(Engine.BeginRequest(3));
  EXPECT_EQ(Engine.PageState().DocumentCount, 3);
  EXPECT_EQ(Engine.PageState().SheetCount, 0);
}

}  // namespace
