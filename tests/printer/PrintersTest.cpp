/*
 * Checks the platform printer object by itself over a fake spooler with printers A and B, B being
 * the default. The object picks a printer when first asked, holds at most one job, and lets
 * drawing run between BeginDoc and EndDoc or Abort. Errors must leave it not printing, so that the
 * next job can start.
 */
#include <gtest/gtest.h>

#include "platform/SysUtils.h"
#include "printer/Printers.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/FakeSpooler.h"

namespace {

class PlatformPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFakePrinter a;
    a.Name = "A";
    TFakePrinter b;
    b.Name = "B";
    b.Dpi = 300;
    Fake->Printers = {a, b};
    Fake->Default = "B";
  }
  TFakeSpoolerGuard Fake;
};

TEST_F(PlatformPrinterTest, SelectsTheDefaultPrinterWhenFirstAsked) {
  EXPECT_EQ(Printer().PrinterIndex(), 1);
  Printer().SetPrinterIndex(0);
  EXPECT_EQ(Printer().PrinterIndex(), 0);
  EXPECT_THROW(Printer().SetPrinterIndex(2), EPrinter);
}

TEST_F(PlatformPrinterTest, NoDefaultPrinterIsAnErrorAndNoPrinterAtAllIsMinusOne) {
  Fake->Default = "gone";
  EXPECT_THROW(Printer().PrinterIndex(), EPrinter);
  // Drops the object that enumerated two printers, so that the next one sees the empty set.
  SetPrinterObject(nullptr);
  Fake->Printers.clear();
  EXPECT_EQ(Printer().PrinterIndex(), -1);
}

TEST_F(PlatformPrinterTest, OneJobAtATime) {
  Printer().BeginDoc();
  ExpectThrowWithMessage<EPrinter>([&] { Printer().BeginDoc(); }, "印刷中");
  Printer().NewPage();
  EXPECT_EQ(Printer().PageNumber(), 2);
  Printer().EndDoc();
  EXPECT_FALSE(Printer().Printing());
  EXPECT_THROW(Printer().NewPage(), EPrinter);
  EXPECT_THROW(Printer().EndDoc(), EPrinter);
}

TEST_F(PlatformPrinterTest, ARefusedJobLeavesNothingOpen) {
  Fake->Printers[1].RefuseJobs = true;
  EXPECT_THROW(Printer().BeginDoc(), EPrinter);
  EXPECT_FALSE(Printer().Printing());
  Fake->Printers[1].RefuseJobs = false;
  Printer().BeginDoc();
  Printer().Abort();
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(Fake->Recorder.Of(TCallKind::AbortDoc).size(), 1u);
}

TEST_F(PlatformPrinterTest, FontHeightFollowsThePrintersResolution) {
  struct Case {
    int Printer;
    int Size;
    int Height;
  };
  // The height is minus size times resolution over 72, rounded to nearest: 8 points at 600 dpi
  // give 66.67 and so -67, 7 points at 300 dpi give 29.17 and so -29.
  for (const Case& c : {Case{0, 7, -58}, Case{0, 9, -75}, Case{1, 7, -29}, Case{0, 8, -67}}) {
    Printer().SetPrinterIndex(c.Printer);
    Printer().BeginDoc();
    Printer().Canvas().Font.Size = c.Size;
    EXPECT_EQ(Printer().Canvas().Font.Height(), c.Height) << c.Size;
    Printer().EndDoc();
  }
}

TEST_F(PlatformPrinterTest, AVanishedPrinterIsReportedWhenUsed) {
  Printer().SetPrinterIndex(0);
  Fake->Printers.erase(Fake->Printers.begin());
  EXPECT_THROW(Printer().BeginDoc(), EPrinter);
  // Measuring text needs the printer too, even outside a job.
  EXPECT_THROW(Printer().Canvas().TextWidth("x"), EPrinter);
}

}  // namespace
