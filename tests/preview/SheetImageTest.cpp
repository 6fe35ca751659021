// A sheet painted for the screen looks like the sheet the built-in PDF printer writes: both
// rasterised at 120 dpi, their ink agrees block by block, while a sheet laid out with other options
// does not; also at the size of a sheet fitted in a window, bold headers and frame lines are as
// dark.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/UTimeString.h"
#include "jobs/PrintJobs.h"
#include "platform/Encoding.h"
#include "preview/SheetPreview.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printing/SystemSpooler.h"
#include "settings/PrintOptions.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

constexpr int kDpi = 120;
constexpr double kScale = kDpi / 600.0;
constexpr int kBlock = 8;

// The share in percent of blocks of kBlock pixels, where both images overlap, whose mean ink
// (0 white .. 255 black) differs by more than kInkTolerance: glyph edges rasterised a little
// differently stay within it, a line moved by a character or more does not.
constexpr int kInkTolerance = 24;

double DifferingBlocks(const QImage& a, const QImage& b) {
  const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
  const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
  const int width = std::min(ga.width(), gb.width());
  const int height = std::min(ga.height(), gb.height());
  int blocks = 0, differing = 0;
  for (int by = 0; by + kBlock <= height; by += kBlock)
    for (int bx = 0; bx + kBlock <= width; bx += kBlock) {
      int sum = 0;
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x)
          sum += int(ga.constScanLine(y)[x]) - int(gb.constScanLine(y)[x]);
      ++blocks;
      if (std::abs(sum) / (kBlock * kBlock) > kInkTolerance) ++differing;
    }
  return blocks ? 100.0 * differing / blocks : 100.0;
}

class SheetImageTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    auto spooler = CreateSystemSpooler(Dir + "/pdf");
    Pdf = &spooler->Pdf();
    SetSpooler(SpoolerOver(std::move(spooler)));
    SetPrinterObject(nullptr);
    PrintOptions().Reset();
    InitializeKwPrinters();
    KwPrinter->SetIndex(-1);
    PreviousClock =
        SetDateTimeClock([] { return QDateTime(QDate(2024, 3, 9), QTime(23, 59, 58)); });
  }
  void TearDown() override {
    SetDateTimeClock(std::move(PreviousClock));
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    SetSpooler(nullptr);
    PrintOptions().Reset();
    TTempFolderTest::TearDown();
  }

  // Page 1 of the last PDF written, rasterised at `dpi`.
  QImage PrintedSheet(int dpi = kDpi) {
    const std::string png = Dir + "/printed";
    int status = -1;
    RunCommand("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f 1 -l 1 " +
                   ShellQuote(Pdf->LastOutput()) + " " + ShellQuote(png),
               &status);
    EXPECT_EQ(status, 0);
    return QImage(QString::fromStdString(png + ".png"));
  }
  static QImage ShownSheet(const std::string& title, const std::string& text,
                           double scale = kScale) {
    std::unique_ptr<TRequestSheets> request = LayOutOnPrinter({{title, text}}, true);
    const TSheetOps* sheet = request->Sheet(0);
    EXPECT_NE(sheet, nullptr);
    return sheet ? PaintSheet(*sheet, request->Geometry(), request->Font(), scale) : QImage();
  }

  TPdfSpooler* Pdf = nullptr;
  TDateTimeClock PreviousClock;
};

TEST_F(SheetImageTest, PaintedSheetMatchesThePrintedPdf) {
  ASSERT_EQ(Printer().Printers()[Printer().PrinterIndex()], "Quillmoor PDF");
  PrintOptions().FontSize = 12;
  std::string text;
  for (int i = 1; i <= 60; ++i)
    text += std::to_string(i) + " 日本語とASCII\tタブ " + std::string(i % 7 * 9, 'x') + "\n";
  const std::string title = Utf8ToSjis("表題.txt");
  ASSERT_EQ(PrintText(title, Utf8ToSjis(text)), 1);
  const QImage printed = PrintedSheet();
  ASSERT_FALSE(printed.isNull());

  const QImage shown = ShownSheet(title, Utf8ToSjis(text));
  EXPECT_LE(std::abs(shown.width() - printed.width()), 1);
  EXPECT_LE(std::abs(shown.height() - printed.height()), 1);
  EXPECT_LE(DifferingBlocks(shown, printed), 2.0);

  // The same text with line numbers moves every line: the comparison sees it.
  PrintOptions().PrintLineNumber = true;
  EXPECT_GT(DifferingBlocks(ShownSheet(title, Utf8ToSjis(text)), printed), 10.0);
}

// The mean ink (0 white .. 255 black) of `area` of an image.
double Ink(const QImage& image, const QRect& area) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  long sum = 0, pixels = 0;
  for (int y = area.top(); y <= area.bottom() && y < grey.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < grey.width(); ++x, ++pixels)
      sum += 255 - grey.constScanLine(y)[x];
  return pixels ? double(sum) / pixels : 0;
}

struct TInkCase {
  const char* Name;
  const char* Font;
  bool Header;  // or frames only
  // The part of the left page measured, in printer pixels of A4 landscape at 600 dpi.
  QRect Area;
};

// At the scale a preview window shows a whole sheet and at a larger one, the sheet on screen is
// as dark as the printed page where it matters: bold header texts in a font without a bold face,
// and in the font that stands in for characters the print font lacks, and the frames' lines.
TEST_F(SheetImageTest, HeadersAndFramesAreAsDarkAsPrinted) {
  const QRect headerBand(150, 120, 3300, 100);
  const QRect titleArea(1300, 120, 800, 100);  // the title, centred on the page
  const QRect frameEdge(110, 3000, 80, 1700);  // the left edge, below the text
  const QRect textLines(200, 300, 3000, 1200);
  const TInkCase cases[] = {
      {"BoldWithoutABoldFace", "IPAMincho", true, headerBand},
      {"BoldFallbackCharacters", "DejaVu Sans", true, titleArea},
      {"Frames", "IPAMincho", false, frameEdge},
      {"Text", "IPAMincho", true, textLines},
  };
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "日本語とASCIIの行 " + std::to_string(i) + "\n";
  const std::string title = Utf8ToSjis("見出しの表題.txt");
  for (const TInkCase& c : cases) {
    PrintOptions().FontName = c.Font;
    PrintOptions().PrintHeader = c.Header;
    PrintOptions().PrintFrameLine = !c.Header;
    ASSERT_EQ(PrintText(title, Utf8ToSjis(text)), 1);
    for (const int dpi : {75, 120}) {
      SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(dpi) + " dpi");
      const double scale = dpi / 600.0;
      const QRect area(QPoint(c.Area.left() * scale, c.Area.top() * scale),
                       QPoint(c.Area.right() * scale, c.Area.bottom() * scale));
      const double printed = Ink(PrintedSheet(dpi), area);
      const double shown = Ink(ShownSheet(title, Utf8ToSjis(text), scale), area);
      ASSERT_GT(printed, 2.0);
      EXPECT_NEAR(shown / printed, 1.0, 0.25) << "shown " << shown << ", printed " << printed;
    }
  }
}

}  // namespace
