// Documents drawn on the PDF surface and read back: the pages and their objects, the page's
// transform and size as exact numbers, and every text drawn coming back as its text, starting where
// it was drawn and ending where it was measured; in the C locale and in one with a decimal comma.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>
#include <optional>

#include "pdf/PdfCanvas.h"
#include "pdf/PdfSyntax.h"
#include "platform/Encoding.h"
#include "platform/SysUtils.h"
#include "tests/pdf/PdfReader.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

using testing::HasSubstr;

constexpr int kDpi = 600;

TFont TestFont(TFontStyles style = 0) {
  TFont font;
  font.Name = kTestFamily;
  font.Size = 7;  // 58 pixels
  font.PixelsPerInch = kDpi;
  font.Style = style;
  return font;
}

// A4 landscape (842 x 595 points) with margins of 5 mm, which Qt takes as 14 points: the printable
// area starts 117 pixels (14.04 points) in.
QPageLayout Layout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5),
                     QPageLayout::Millimeter);
}

struct TDrawing {
  enum { Text, Frame } Kind;
  TFontStyles Style;
  int X, Y;
  const char* Utf8;
};

// Two pages. Every printable ASCII character on lines one below the other (each next line in one
// operator), a second text on a line, a frame that ends the text object, the Greek letters after
// the first 127 glyphs (two-byte codes), bold text; the codes of the delimiters and line ends of
// strings come up on the way.
const std::vector<std::vector<TDrawing>> kPages = {
    {
        {TDrawing::Text, 0, 150, 150, " !\"#$%&'()*+,-./0123456789:;<=>?"},
        {TDrawing::Text, 0, 150, 250, "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"},
        {TDrawing::Text, 0, 150, 350, "`abcdefghijklmnopqrstuvwxyz{|}~"},
        {TDrawing::Text, 0, 3000, 350, "Δx = 0.05"},
        {TDrawing::Frame, 0, 150, 450, nullptr},
        {TDrawing::Text, 0, 150, 600, "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"},
        {TDrawing::Text, 0, 150, 700, "αβγδεζηθικλμνξοπρστυφχψω"},
        {TDrawing::Text, fsBold, 150, 900, "Bold πτ (1)"},
        {TDrawing::Text, 0, 150, 1000, "plain again"},
    },
    {
        {TDrawing::Text, 0, 400, 400, "Page 2: ωπ"},
        {TDrawing::Text, fsBold, 400, 500, "(\\)"},
        {TDrawing::Frame, 0, 400, 600, nullptr},
    },
};

struct TLocaleCase {
  const char* Name;
  bool Comma;
};

class PdfCanvasTest : public testing::TestWithParam<TLocaleCase> {
 protected:
  // Draws kPages into a file and reads it back.
  void SetUp() override {
    std::optional<TCommaLocale> locale;
    if (GetParam().Comma) locale.emplace();
    const TMemoryFile memory;
    Canvas.BeginDocument(memory.Fd(), "Prüfung (1)", Layout(), kDpi);
    for (std::size_t page = 0; page < kPages.size(); ++page) {
      if (page > 0) Canvas.NewPage();
      for (const TDrawing& drawing : kPages[page]) {
        if (drawing.Kind == TDrawing::Frame)
          Canvas.Rectangle(TPen{5}, drawing.X, drawing.Y, drawing.X + 2000, drawing.Y + 100);
        else
          Canvas.TextOut(TestFont(drawing.Style), drawing.X, drawing.Y, Utf8ToSjis(drawing.Utf8));
      }
    }
    Canvas.EndDocument();
    EXPECT_FALSE(Canvas.InDocument());
    Pdf = ReadPdf(memory.Bytes());
  }

  TPdfCanvasDevice Canvas;
  TPdfDocument Pdf;
};

TEST_P(PdfCanvasTest, PagesAndTheDocumentsObjects) {
  const std::string& catalog = Pdf.Object(Entry(Pdf.Trailer, "/Root")).Body;
  EXPECT_EQ(Entry(catalog, "/Type"), "/Catalog");
  const std::string& info = Pdf.Object(Entry(Pdf.Trailer, "/Info")).Body;
  EXPECT_EQ(Entry(info, "/Title"), TextString(QString::fromUtf8("Prüfung (1)")));
  EXPECT_EQ(Entry(info, "/Producer"), "(Quillmoor)");
  EXPECT_THAT(Entry(info, "/CreationDate"), testing::MatchesRegex("\\(D:[0-9]{14}Z\\)"));

  const std::string pagesReference = Entry(catalog, "/Pages");
  const std::string& pages = Pdf.Object(pagesReference).Body;
  EXPECT_EQ(Entry(pages, "/Type"), "/Pages");
  EXPECT_EQ(Entry(pages, "/Count"), "2");
  const std::vector<int> kids = References(Entry(pages, "/Kids"));
  EXPECT_EQ(kids.size(), kPages.size());
  std::string resources;
  for (const int kid : kids) {
    const std::string& page = Pdf.Object(kid).Body;
    SCOPED_TRACE(page);
    EXPECT_EQ(Entry(page, "/Type"), "/Page");
    EXPECT_EQ(Entry(page, "/Parent"), pagesReference);
    EXPECT_EQ(Entry(page, "/MediaBox"), "[0 0 842 595]");
    if (resources.empty()) resources = Entry(page, "/Resources");
    EXPECT_EQ(Entry(page, "/Resources"), resources) << "the pages share their resources";
    // Device pixels from the printable area's corner, y downwards, to points from the sheet's
    // bottom-left corner.
    const std::string& content = Pdf.Object(Entry(page, "/Contents")).Data;
    EXPECT_THAT(content, testing::StartsWith("q 0.12 0 0 -0.12 14.04 580.96 cm\n"));
    EXPECT_THAT(content, testing::EndsWith("Q\n"));
  }
  EXPECT_EQ(Entry(Pdf.Object(resources).Body, "/ProcSet"), "[/PDF/Text]");
}

TEST_P(PdfCanvasTest, TextComesBackWhereItWasDrawnAndMeasured) {
  const std::string& catalog = Pdf.Object(Entry(Pdf.Trailer, "/Root")).Body;
  const std::vector<int> pageObjects =
      References(Entry(Pdf.Object(Entry(catalog, "/Pages")).Body, "/Kids"));
  ASSERT_EQ(pageObjects.size(), kPages.size());

  // The one font, as the resources name it.
  const std::string& firstPage = Pdf.Object(pageObjects[0]).Body;
  const std::string fontResources = Entry(Pdf.Object(Entry(firstPage, "/Resources")).Body, "/Font");
  const std::string fontReference = Entry(fontResources, "/F1");
  ASSERT_FALSE(fontReference.empty()) << fontResources;
  const std::map<std::string, TPdfFontView> fonts = {
      {"/F1", ReadFont(Pdf, Reference(fontReference))}};
  const TPdfFontView& font = fonts.at("/F1");
  ExpectCodesFitTheCodeSpace(font.Encoding);
  ExpectCodesFitTheCodeSpace(font.ToUnicode);

  const int ascent =
      static_cast<int>(std::lround(QFontMetricsF(TQtTextMetrics::ToQFont(TestFont())).ascent()));
  int shortCodes = 0, longCodes = 0;
  for (std::size_t page = 0; page < kPages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const std::string& content =
        Pdf.Object(Entry(Pdf.Object(pageObjects[page]).Body, "/Contents")).Data;
    const std::vector<TTextRun> runs = ReadText(content, fonts);
    std::vector<const TDrawing*> texts;
    for (const TDrawing& drawing : kPages[page]) {
      if (drawing.Kind == TDrawing::Text) {
        texts.push_back(&drawing);
      } else {
        EXPECT_THAT(content, HasSubstr("q 5 w 1 g " + std::to_string(drawing.X) + ' ' +
                                       std::to_string(drawing.Y) + " 2000 100 re B Q\n"));
      }
    }
    ASSERT_EQ(runs.size(), texts.size()) << content;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const TDrawing& drawn = *texts[i];
      const TTextRun& run = runs[i];
      SCOPED_TRACE(drawn.Utf8);
      EXPECT_EQ(run.Text, QString::fromUtf8(drawn.Utf8));
      // A code per character, each read with the byte count of its range of the code space: a
      // one-byte code written as two bytes would read as .notdef (no text) and the code.
      EXPECT_EQ(run.Codes.size(), static_cast<std::size_t>(run.Text.size()));
      EXPECT_EQ(run.Font, "/F1");
      EXPECT_EQ(run.Size, 58);
      EXPECT_EQ(run.X, drawn.X);
      EXPECT_EQ(run.Y, drawn.Y + ascent);
      const int width = Canvas.TextWidth(TestFont(drawn.Style), Utf8ToSjis(drawn.Utf8));
      EXPECT_NEAR(run.EndX, drawn.X + width, 0.005);
      // Bold from a face of normal weight: the outlines stroked a 24th of the em wide.
      EXPECT_EQ(run.Render, drawn.Style & fsBold ? 2 : 0);
      if (drawn.Style & fsBold) {
        EXPECT_EQ(run.LineWidth, "2.42");
      }
      for (const unsigned code : run.Codes) ++(code < 0x80 ? shortCodes : longCodes);
    }
  }
  EXPECT_GT(shortCodes, 0);
  EXPECT_GT(longCodes, 0) << "the text takes more glyphs than there are one-byte codes";
}

INSTANTIATE_TEST_SUITE_P(Locales, PdfCanvasTest,
                         testing::Values(TLocaleCase{"C", false}, TLocaleCase{"Comma", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Drawing needs an open document; a document closed unfinished leaves the caller's file open and
// the surface ready for the next one.
TEST(PdfCanvasDocumentTest, DrawingNeedsAnOpenDocument) {
  TPdfCanvasDevice canvas;
  EXPECT_THROW(canvas.TextOut(TestFont(), 0, 0, "x"), EPrinter);
  EXPECT_THROW(canvas.Rectangle(TPen(), 0, 0, 10, 10), EPrinter);
  EXPECT_THROW(canvas.NewPage(), EPrinter);
  EXPECT_THROW(canvas.EndDocument(), EPrinter);
  EXPECT_GT(canvas.TextWidth(TestFont(), "x"), 0) << "measuring needs no document";

  const TMemoryFile unfinished;
  canvas.BeginDocument(unfinished.Fd(), "given up", Layout(), kDpi);
  canvas.TextOut(TestFont(), 100, 100, "text");
  canvas.NewPage();
  canvas.CloseDocument();
  EXPECT_FALSE(canvas.InDocument());
  EXPECT_NE(fcntl(unfinished.Fd(), F_GETFD), -1);
  EXPECT_THROW(canvas.TextOut(TestFont(), 0, 0, "x"), EPrinter);

  const TMemoryFile memory;
  canvas.BeginDocument(memory.Fd(), "next", Layout(), kDpi);
  canvas.TextOut(TestFont(), 100, 100, "next");
  canvas.EndDocument();
  const TPdfDocument pdf = ReadPdf(memory.Bytes());
  EXPECT_EQ(Entry(pdf.Object(Entry(pdf.Object(Entry(pdf.Trailer, "/Root")).Body, "/Pages")).Body,
                  "/Count"),
            "1");
}

}  // namespace
