// The engine on the real drawing surface: a document printed to the built-in PDF printer carries
// its header, line numbers and text where the geometry puts them, as pdftotext reads them back.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "engine/UPrint.h"
#include "platform/Encoding.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printing/SystemSpooler.h"
#include "settings/PrintOptions.h"
#include "tests/support/QtTestEnvironment.h"

namespace {

struct TWord {
  std::string Text;
  double XMin, YMin, XMax, YMax;  // device pixels at 600 dpi
};

// The words of page 1 of `pdf` with their boxes, converted from points to 600-dpi pixels.
std::vector<TWord> WordsOfFirstPage(const std::string& pdf) {
  const std::string html = RunCommand("pdftotext -f 1 -l 1 -bbox " + ShellQuote(pdf) + " -");
  const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<TWord> words;
  const double scale = 600.0 / 72.0;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
    words.push_back({(*it)[5], std::stod((*it)[1]) * scale, std::stod((*it)[2]) * scale,
                     std::stod((*it)[3]) * scale, std::stod((*it)[4]) * scale});
  return words;
}

const TWord* Find(const std::vector<TWord>& words, const std::string& text) {
  for (const TWord& w : words)
    if (w.Text == text) return &w;
  return nullptr;
}

class PdfLayoutTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    Spooler = CreateSystemSpooler(Dir + "/pdf");
    Pdf = &Spooler->Pdf();
    SetSpooler(SpoolerOver(std::move(Spooler)));
    SetPrinterObject(nullptr);
    PrintOptions().Reset();
    InitializeKwPrinters();
  }
  void TearDown() override {
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    SetSpooler(nullptr);
    PrintOptions().Reset();
    TTempFolderTest::TearDown();
  }

  std::unique_ptr<TSystemSpooler> Spooler;
  TPdfSpooler* Pdf = nullptr;
};

TEST_F(PdfLayoutTest, HeaderLineNumbersAndTextLandWhereTheGeometrySays) {
  PrintOptions().PrintLineNumber = true;
  KwPrinter->SetIndex(-1);
  ASSERT_EQ(Printer().Printers()[Printer().PrinterIndex()], "Quillmoor PDF");
  PrintOptions().poLandscape = true;  // job set-up turns the paper

  TPrintEngine& engine = PrintEngine();
  engine.BeginRequest(1);
  engine.BeginJob("layout");
  TCanvas& canvas = KwPrinter->Canvas();
  engine.PrintDocument(Utf8ToSjis("folder/表題.txt"), Utf8ToSjis("alpha\r\n\tbeta\r\n日本語"));
  KwPrinter->EndDoc();
  engine.EndRequest();

  const TSheetGeometry& g = engine.SheetGeometry();
  const TPageState& s = engine.PageState();
  ASSERT_EQ(g.SheetWidth, 7017);  // A4 landscape at 600 dpi, the whole sheet
  const std::vector<TWord> words = WordsOfFirstPage(Pdf->LastOutput());
  ASSERT_FALSE(words.empty()) << Pdf->LastOutput();

  const double tolerance = 6;  // glyph side bearings and rounding to points
  const int textTop = g.MarginTop + g.HeaderHeight + g.InsetTop;
  const int advance = -canvas.Font.Height();
  const int left = g.MarginLeft;

  // Text starts at the gutter's far side, one line below another; a tab is four blanks wide.
  const TWord* alpha = Find(words, "alpha");
  const TWord* beta = Find(words, "beta");
  const TWord* japanese = Find(words, "日本語");
  ASSERT_TRUE(alpha && beta && japanese);
  EXPECT_NEAR(alpha->XMin, s.LineX, tolerance);
  EXPECT_NEAR(japanese->XMin, s.LineX, tolerance);
  EXPECT_NEAR(beta->XMin - alpha->XMin, 4 * canvas.TextWidth(" "), tolerance);
  EXPECT_NEAR(beta->YMin - alpha->YMin, advance, 2);
  EXPECT_NEAR(japanese->YMin - beta->YMin, advance, 2);
  EXPECT_GE(alpha->YMin, textTop - 2);
  EXPECT_LE(alpha->YMax, textTop + advance + 2);

  // Line numbers end at the gutter's right edge, on the line they number.
  for (const char* number : {"1", "2", "3"}) {
    const TWord* w = Find(words, number);
    ASSERT_TRUE(w) << number;
    EXPECT_NEAR(w->XMax, s.NumberRight, tolerance) << number;
  }
  EXPECT_NEAR(Find(words, "1")->YMin, alpha->YMin, 2);

  // Header: the title's file-name part centred, the page label ending 50 pixels before the
  // page's right edge, the date at InsetLeft; all in the header band.
  const TWord* title = Find(words, "表題.txt");
  const TWord* page = Find(words, "Page1");
  ASSERT_TRUE(title && page);
  EXPECT_NEAR((title->XMin + title->XMax) / 2, left + g.PageWidth / 2, tolerance);
  EXPECT_NEAR(page->XMax, left + g.PageWidth - g.InsetRight, tolerance);
  EXPECT_LT(page->YMax, g.MarginTop + g.HeaderHeight);
  EXPECT_GT(page->YMin, g.MarginTop);
  const TWord* first = &words.front();
  for (const TWord& w : words)
    if (w.YMax < g.MarginTop + g.HeaderHeight && w.XMin < first->XMin) first = &w;
  EXPECT_NEAR(first->XMin, left + g.InsetLeft, tolerance);
}

}  // namespace
