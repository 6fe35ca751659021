// The PDF writer read back with poppler's and qpdf's tools: text and its positions, the rendering
// against what the Qt surface draws for the same calls, the file's structure and size.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "pdf/FontSubset.h"
#include "platform/Encoding.h"
#include "platform/SysUtils.h"
#include "printing/PdfPrintDevice.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/FontBytes.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

constexpr int kDpi = 600;

// Writes the job to a file of the test's folder and records what became of it.
struct TFileOutput : TPdfOutput {
  explicit TFileOutput(std::string path) : Path(std::move(path)) {}

  int Open(const std::string&) override {
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EPrinter(Path + " cannot be written");
    return fd;
  }
  void Deliver(int, const std::string&) override { Delivered = Path; }
  // The file may be a device (/dev/full): never removed here.
  void Discard(int) noexcept override { Discarded = true; }

  std::string Path;
  std::string Delivered;
  bool Discarded = false;
};

class TFileDevice : public TPdfPrintDevice {
 public:
  TFileDevice(const QPageLayout& layout, std::string path)
      : TFileDevice(layout, new TFileOutput(std::move(path))) {}

  const TFileOutput& Output() const { return *FileOutput; }

 private:
  // The device owns the output; the test keeps looking at it.
  TFileDevice(const QPageLayout& layout, TFileOutput* output)
      : TPdfPrintDevice(layout, kDpi, std::unique_ptr<TPdfOutput>(output)), FileOutput(output) {}

  const TFileOutput* FileOutput;
};

TFont PrintFont(const char* name = "ＭＳ 明朝", TFontStyles style = 0) {
  TFont font;
  font.Name = name;
  font.Size = 7;
  font.PixelsPerInch = kDpi;
  font.Style = style;
  return font;
}

QPageLayout A4Landscape() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
}

class PdfWriterTest : public TTempFolderTest {
 protected:
  std::string Pdf() const { return Dir + "/out.pdf"; }
};

struct TWord {
  std::string Text;
  double XMin, YMin, XMax, YMax;  // device pixels
};

std::vector<TWord> Words(const std::string& pdf) {
  const std::string html = RunCommand("pdftotext -bbox " + ShellQuote(pdf) + " -");
  const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<TWord> words;
  const double scale = kDpi / 72.0;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
    words.push_back({(*it)[5], std::stod((*it)[1]) * scale, std::stod((*it)[2]) * scale,
                     std::stod((*it)[3]) * scale, std::stod((*it)[4]) * scale});
  return words;
}

// pdftotext writes the characters of XML markup as entities.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct TTextCase {
  const char* Face;
  TFontStyles Style;
  std::string Text;  // UTF-8, one word
  int X, Y;
};

// Every word comes back as text, starting where it was drawn and as wide as it was measured, in a
// cell from y to the font's line height: fixed and proportional faces (whose whole-pixel advances
// differ from the font's own), bold, kana, kanji and every printable ASCII character (glyph ids
// that need escaping in a PDF string among them).
TEST_F(PdfWriterTest, TextComesBackWhereItWasDrawn) {
  std::string ascii;
  for (char c = '!'; c <= '~'; ++c) ascii += c;
  ascii.erase(ascii.find('\\'), 1);  // Shift_JIS 0x5C reads back as the yen sign
  const TTextCase cases[] = {
      {"ＭＳ 明朝", 0, "日本語のテキスト、かなカナ。", 300, 300},
      {"ＭＳ 明朝", 0, ascii, 300, 500},
      {"ＭＳ 明朝", 0, "ｶﾀｶﾅ半角", 300, 700},
      {"ＭＳ Ｐ明朝", 0, "AVAToWAVE,Type1.7;proportional-fonts-drift-without-adjustments", 300,
       900},
      {"ＭＳ Ｐゴシック", 0, "日本語とEnglishの混在テキスト", 300, 1100},
      {"ＭＳ ゴシック", fsBold, "太字の見出しPage12", 3500, 300},
  };
  TFileDevice device(A4Landscape(), Pdf());
  device.StartDoc("words");
  device.StartPage();
  std::vector<int> widths;
  for (const TTextCase& c : cases) {
    const TFont font = PrintFont(c.Face, c.Style);
    widths.push_back(device.Surface().TextWidth(font, Utf8ToSjis(c.Text)));
    device.Surface().TextOut(font, c.X, c.Y, Utf8ToSjis(c.Text));
  }
  device.EndDoc();
  ASSERT_EQ(device.Output().Delivered, Pdf());

  const std::vector<TWord> words = Words(Pdf());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TTextCase& c = cases[i];
    const auto word = std::find_if(words.begin(), words.end(),
                                   [&](const TWord& w) { return w.Text == Escaped(c.Text); });
    ASSERT_NE(word, words.end()) << c.Text << "\n" << RunCommand("pdftotext " + Pdf() + " -");
    EXPECT_NEAR(word->XMin, c.X, 1) << c.Text;
    EXPECT_NEAR(word->XMax, c.X + widths[i], 1) << c.Text;
    EXPECT_NEAR(word->YMin, c.Y, 1) << c.Text;
    EXPECT_NEAR(word->YMax, c.Y + 58, 1) << c.Text;
  }
}

// At sizes where the whole-pixel advances of a fixed-pitch font's half-width glyphs differ from the
// font's own, or those of the full-width ones, or both, every word still ends where it was
// measured to: lines of one kind of glyphs, lines that mix them either way round, a line that
// follows a character the font lacks, one cut off after a lead byte, and a proportional face.
TEST_F(PdfWriterTest, TextEndsWhereItWasMeasuredAtEverySize) {
  const std::vector<std::pair<const char*, std::string>> lines = {
      {"ＭＳ 明朝", "half-width_ASCII_only_line_of_text_0123456789"},
      {"ＭＳ 明朝", Utf8ToSjis("全角の文字だけの行です漢字かな")},
      {"ＭＳ 明朝", Utf8ToSjis("ASCII_first_then_全角の文字")},
      {"ＭＳ 明朝", Utf8ToSjis("全角が先でASCII_after")},
      {"ＭＳ 明朝",
       "after\xFD"
       "lost"},
      {"ＭＳ 明朝", Utf8ToSjis("全角とASCII_cut_off_after_a_lead_byte") + "\x82"},
      {"ＭＳ Ｐ明朝", "Proportional_WAVE_Type_1.7_iiii_mmmm"},
  };
  for (const int size : {7, 8, 9, 11}) {
    SCOPED_TRACE(size);
    TFileDevice device(A4Landscape(), Pdf());
    device.StartDoc("sizes");
    device.StartPage();
    std::vector<int> ends;
    int y = 300;
    for (const auto& [face, text] : lines) {
      TFont font = PrintFont(face);
      font.Size = size;
      device.Surface().TextOut(font, 300, y, text);
      ends.push_back(300 + device.Surface().TextWidth(font, text));
      y += 200;
    }
    device.EndDoc();
    const std::vector<TWord> words = Words(Pdf());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The line's last word: the one that ends furthest right in its row.
      double end = 0;
      for (const TWord& word : words)
        if (std::abs(word.YMin - (300 + 200 * static_cast<double>(i))) < 50)
          end = std::max(end, word.XMax);
      EXPECT_NEAR(end, ends[i], 1) << SjisToUtf8(lines[i].second);
    }
  }
}

// Draws the same things on the Qt surface and into a PDF of the same size, renders the PDF at the
// device resolution and compares the two pictures.
class PdfRenderingTest : public PdfWriterTest {
 protected:
  static constexpr int kWidth = 600, kHeight = 300;  // 1 x 0.5 inch

  template <typename F>
  void DrawBoth(F draw) {
    Expected = QImage(kWidth, kHeight, QImage::Format_RGB32);
    Expected.fill(Qt::white);
    {
      QPainter painter(&Expected);
      TQtCanvasDevice qt;
      qt.SetPainter(&painter);
      draw(qt);
    }
    Expected = Expected.convertToFormat(QImage::Format_Grayscale8);

    TFileDevice device(
        QPageLayout(QPageSize(QSizeF(1, 0.5), QPageSize::Inch), QPageLayout::Portrait, QMarginsF()),
        Pdf());
    device.StartDoc("rendering");
    device.StartPage();
    draw(device.Surface());
    device.EndDoc();
    RunCommand("pdftoppm -r 600 -gray -singlefile " + ShellQuote(Pdf()) + " " +
               ShellQuote(Dir + "/page"));
    Rendered = QImage(QString::fromStdString(Dir + "/page.pgm"))
                   .convertToFormat(QImage::Format_Grayscale8);
  }

  static bool Ink(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

  // Dark pixels in the rows [top, bottom) of `image`.
  static int InkIn(const QImage& image, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < image.width(); ++x) count += Ink(image, x, y);
    return count;
  }

  // Whether `image` has ink (or none) within a pixel of (x, y).
  static bool NearInk(const QImage& image, int x, int y, bool ink) {
    for (int ny = std::max(0, y - 1); ny <= std::min(kHeight - 1, y + 1); ++ny)
      for (int nx = std::max(0, x - 1); nx <= std::min(kWidth - 1, x + 1); ++nx)
        if (Ink(image, nx, ny) == ink) return true;
    return false;
  }

  // The rendering differs from the Qt surface's only by anti-aliasing at the edges of strokes,
  // which moves an edge by a pixel at most; a shift, a wrong size or a wrong glyph does not stay
  // below this.
  void ExpectAlike() {
    ASSERT_EQ(Rendered.size(), Expected.size());
    int ink = 0, differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool expected = Ink(Expected, x, y);
        ink += expected;
        differing +=
            !NearInk(Rendered, x, y, expected) || !NearInk(Expected, x, y, Ink(Rendered, x, y));
      }
    ASSERT_GT(ink, 1000) << "the Qt surface drew";
    EXPECT_LT(differing, ink / 8) << differing << " of " << ink;
  }

  QImage Expected, Rendered;
};

TEST_F(PdfRenderingTest, PageLooksLikeTheQtSurface) {
  DrawBoth([](TCanvasDevice& canvas) {
    TPen pen;
    pen.Width = 4;
    canvas.Rectangle(pen, 20, 10, 580, 290);
    canvas.TextOut(PrintFont(), 40, 20, Utf8ToSjis("日本語 text 123"));
    canvas.TextOut(PrintFont("ＭＳ 明朝", fsBold), 40, 90, Utf8ToSjis("見出し Bold"));
    canvas.TextOut(PrintFont("ＭＳ Ｐ明朝"), 40, 160, "AVATo WAVE Type");
    canvas.Rectangle(pen, 400, 230, 560, 280);
  });
  ExpectAlike();

  // Rectangles: outlined with the pen, white inside, also over earlier ink.
  for (const auto& [x, y, black] : {std::tuple{20, 150, true},
                                    {300, 10, true},
                                    {580, 150, true},
                                    {300, 290, true},
                                    {480, 255, false},
                                    {400, 255, true}})
    EXPECT_EQ(Ink(Rendered, x, y), black) << x << "," << y;

  // Bold: emboldened outlines, as Qt does for a font without a bold face.
  const int regular = InkIn(Rendered, 20, 80), bold = InkIn(Rendered, 90, 150);
  EXPECT_GT(bold, regular * 11 / 10) << "regular " << regular << ", bold " << bold;
  EXPECT_NEAR(bold, InkIn(Expected, 90, 150), InkIn(Expected, 90, 150) / 8);
}

struct TFontCase {
  const char* Family;
  const char* PdfName;  // the font's name in the PDF, after the subset tag
  const char* Type;     // as pdffonts lists it
};

// The fonts a user picks, of both kinds of outlines, two of them faces of collections: each is
// embedded as a subset that carries its text and draws what the Qt surface draws. DejaVu Sans
// Mono has no Japanese: Qt's fallback font draws it, and is embedded in the same way.
TEST_F(PdfRenderingTest, EveryKindOfFontIsEmbeddedAsSearchableText) {
  const TFontCase cases[] = {
      {"IPAMincho", "IPAMincho-Regular", "CID TrueType"},
      {"IPAPGothic", "IPAPGothic-Regular", "CID TrueType"},
      {"Noto Sans CJK JP", "NotoSansCJKJP-Regular", "CID Type 0C"},
      {"Noto Serif CJK JP", "NotoSerifCJKJP-Regular", "CID Type 0C"},
      {"DejaVu Sans Mono", "DejaVuSansMono-Book", "CID TrueType"},
  };
  for (const TFontCase& c : cases) {
    SCOPED_TRACE(c.Family);
    ASSERT_EQ(RunCommand(std::string("fc-match -f '%{family[0]}' '") + c.Family + "'"), c.Family)
        << "scripts/install-deps installs the font";
    DrawBoth([&](TCanvasDevice& canvas) {
      canvas.TextOut(PrintFont(c.Family), 40, 20, Utf8ToSjis("日本語の文字"));
      canvas.TextOut(PrintFont(c.Family), 40, 110, "ASCII (1+2)");
      canvas.TextOut(PrintFont(c.Family, fsBold), 40, 200, Utf8ToSjis("太字Bold"));
    });
    ExpectAlike();
    // As bold as Qt draws it: emboldened where the family has no bold face, else the bold face.
    const int bold = InkIn(Expected, 190, kHeight);
    EXPECT_NEAR(InkIn(Rendered, 190, kHeight), bold, bold / 8);

    const std::string text = RunCommand("pdftotext " + ShellQuote(Pdf()) + " -");
    EXPECT_THAT(text, HasSubstr("日本語の文字"));
    EXPECT_THAT(text, HasSubstr("ASCII (1+2)"));
    EXPECT_THAT(text, HasSubstr("太字Bold"));
    int status = -1;
    EXPECT_THAT(RunCommand("qpdf --check " + ShellQuote(Pdf()) + " 2>&1", &status),
                HasSubstr("No syntax or stream encoding errors"));
    EXPECT_EQ(status, 0);
    const std::string fonts = RunCommand("pdffonts " + ShellQuote(Pdf()));
    EXPECT_THAT(fonts, testing::ContainsRegex(std::string("[A-Z]{6}\\+") + c.PdfName + " +" +
                                              c.Type + " +Custom +yes yes yes"))
        << fonts;
    // Every font of the page is embedded.
    EXPECT_THAT(fonts, testing::Not(testing::ContainsRegex(" no +(yes|no) +(yes|no) ")));
  }
}

// DejaVu Sans Mono renamed `name` Sans Mono (`name` has six letters), with the licence bits
// `fsType`; the family name of the font Qt now knows.
QString AddLicensedFont(const char* name, unsigned fsType) {
  const std::string path = RunCommand("fc-match -f '%{file}' 'DejaVu Sans Mono'");
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray data = file.readAll();
  data.replace("DejaVu", name);
  QByteArray wide;
  for (const char* c = name; *c; ++c) wide.append('\0').append(*c);
  data.replace(QByteArray("\0D\0e\0j\0a\0V\0u", 12), wide);
  if (!SetLicenceBits(data, fsType)) return {};
  return QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(data))
      .value(0);
}

// A font whose licence forbids embedding ("restricted licence") is not embedded: its glyphs are
// painted from the outlines Qt gives, in the same places; the characters it lacks still come from
// the embedded fallback.
TEST_F(PdfRenderingTest, FontThatMustNotBeEmbeddedIsPaintedAsShapes) {
  ASSERT_EQ(AddLicensedFont("Locked", 0x0002), "Locked Sans Mono");
  const TFont locked = PrintFont("Locked Sans Mono");
  DrawBoth([&](TCanvasDevice& canvas) {
    canvas.TextOut(locked, 40, 40, "Shapes 123");
    canvas.TextOut(locked, 40, 140, Utf8ToSjis("日本"));
  });
  ExpectAlike();
  int status = -1;
  EXPECT_THAT(RunCommand("qpdf --check " + ShellQuote(Pdf()) + " 2>&1", &status),
              HasSubstr("No syntax or stream encoding errors"));
  EXPECT_EQ(status, 0);
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(Pdf()));
  EXPECT_THAT(fonts, testing::Not(HasSubstr("Locked"))) << fonts;
  EXPECT_THAT(fonts, HasSubstr("yes yes yes")) << "the fallback font is embedded\n" << fonts;
  const std::string text = RunCommand("pdftotext " + ShellQuote(Pdf()) + " -");
  EXPECT_THAT(text, testing::Not(HasSubstr("Shapes")));
  EXPECT_THAT(text, HasSubstr("日本"));
}

// A font whose licence allows embedding but not subsetting is embedded whole.
TEST_F(PdfRenderingTest, FontThatMustNotBeSubsetIsEmbeddedWhole) {
  ASSERT_EQ(AddLicensedFont("Wholly", 0x0100), "Wholly Sans Mono");
  DrawBoth([&](TCanvasDevice& canvas) {
    canvas.TextOut(PrintFont("Wholly Sans Mono"), 40, 40, "Whole 123");
  });
  ExpectAlike();
  EXPECT_THAT(RunCommand("pdftotext " + ShellQuote(Pdf()) + " -"), HasSubstr("Whole 123"));
  EXPECT_THAT(RunCommand("pdffonts " + ShellQuote(Pdf())),
              testing::ContainsRegex("\nWhollySansMono-Book +CID TrueType +Custom +yes +no +yes"));
}

// One landscape sheet of kanji: a font with CFF outlines, from a collection of 65535 glyphs, takes
// hardly more room than a TrueType one of a fifth of that.
TEST_F(PdfWriterTest, SheetInACffFontIsAboutAsSmallAsInATrueTypeFont) {
  auto sheet = [&](const char* family) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> lead(0x88, 0x97), trail(0x9F, 0xFC);
    const std::string pdf = Dir + "/" + family + ".pdf";
    TFileDevice device(A4Landscape(), pdf);
    device.StartDoc("sheet");
    device.StartPage();
    for (int row = 0; row < 60; ++row)
      for (const int x : {150, 3600}) {
        std::string line;
        for (int i = 0; i < 48; ++i) {
          line += static_cast<char>(lead(random));
          line += static_cast<char>(trail(random));
        }
        device.Surface().TextOut(PrintFont(family), x, 150 + row * 78, line);
      }
    device.EndDoc();
    EXPECT_THAT(RunCommand("pdffonts " + ShellQuote(pdf)), HasSubstr("yes yes yes")) << family;
    return fs::file_size(pdf);
  };
  const auto mincho = sheet("IPAMincho"), noto = sheet("Noto Sans CJK JP");
  EXPECT_LE(noto * 2, mincho * 3) << "IPAMincho " << mincho << " bytes, Noto Sans CJK JP " << noto;
}

// A document of several pages and fonts, with a character none of the print fonts has (drawn by
// Qt's fallback font), is a sound PDF with subset fonts that carry their text.
TEST_F(PdfWriterTest, FileIsSoundAndTheFontsAreSmallSubsets) {
  TFileDevice device(A4Landscape(), Pdf());
  device.StartDoc(Utf8ToSjis("検査の文書 (1)"));
  for (int page = 0; page < 3; ++page) {
    device.StartPage();
    TPen pen;
    device.Surface().Rectangle(pen, 100, 100, 6900, 4800);
    device.Surface().TextOut(PrintFont(), 200, 200, Utf8ToSjis("明朝 page ") + char('1' + page));
    device.Surface().TextOut(PrintFont("ＭＳ ゴシック", fsBold), 200, 300,
                             Utf8ToSjis("ゴシック太字"));
    device.Surface().TextOut(PrintFont(), 200, 400, "lost \xFD byte");
  }
  device.EndDoc();

  int status = -1;
  const std::string check = RunCommand("qpdf --check " + ShellQuote(Pdf()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_THAT(check, HasSubstr("No syntax or stream encoding errors"));
  const std::string info = RunCommand("pdfinfo " + ShellQuote(Pdf()) + " 2>&1");
  EXPECT_THAT(info, HasSubstr("Title:           検査の文書 (1)"));
  EXPECT_THAT(info, HasSubstr("Pages:           3"));
  EXPECT_THAT(info, testing::ContainsRegex("PDF version: +1\\.4"));
  EXPECT_THAT(info, testing::Not(HasSubstr("Error")));

  const std::string text = RunCommand("pdftotext " + ShellQuote(Pdf()) + " -");
  EXPECT_THAT(text, HasSubstr("明朝 page 3"));
  EXPECT_THAT(text, HasSubstr("ゴシック太字"));
  EXPECT_THAT(text, HasSubstr("lost"));

  // Three fonts (IPAMincho, IPAGothic, the fallback), each embedded as a subset with a text map.
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(Pdf()));
  int listed = 0;
  std::istringstream lines(fonts);
  for (std::string line; std::getline(lines, line);)
    if (line.find("CID TrueType") != std::string::npos) {
      ++listed;
      EXPECT_THAT(line, HasSubstr("yes yes yes")) << line;
    }
  EXPECT_EQ(listed, 3) << fonts;

  const std::string fontFile = RunCommand("fc-match -f '%{file}' IPAMincho");
  ASSERT_TRUE(fs::exists(fontFile)) << fontFile;
  EXPECT_LT(fs::file_size(Pdf()) * 20, fs::file_size(fontFile))
      << "the PDF is " << fs::file_size(Pdf()) << " bytes";
}

// Each page goes to the file when the next begins, not when the document ends: while pages are
// added, the file keeps growing by about what they hold (it is written through a buffer of 1 MB).
TEST_F(PdfWriterTest, PagesGoToTheFileAsTheyAreAdded) {
  std::mt19937 random(7);
  // Kanji of JIS level 1, in random order so that the pages hardly compress.
  std::uniform_int_distribution<int> lead(0x88, 0x97), trail(0x9F, 0xFC);
  auto line = [&] {
    std::string text;
    for (int i = 0; i < 100; ++i) {
      text += static_cast<char>(lead(random));
      text += static_cast<char>(trail(random));
    }
    return text;
  };
  TFileDevice device(A4Landscape(), Pdf());
  device.StartDoc("many pages");
  const TFont font = PrintFont();
  constexpr int kPages = 600, kStretch = 200;
  // The file's size at the start of every kStretch pages, and before the document ends.
  std::vector<std::uintmax_t> sizes;
  for (int page = 1; page <= kPages; ++page) {
    device.StartPage();
    if (page % kStretch == 1) sizes.push_back(fs::file_size(Pdf()));
    for (int row = 0; row < 60; ++row) device.Surface().TextOut(font, 100, 100 + row * 70, line());
  }
  sizes.push_back(fs::file_size(Pdf()));
  device.EndDoc();
  // A stretch of pages holds more than the buffer, so that each one reaches the file.
  for (std::size_t i = 1; i < sizes.size(); ++i)
    EXPECT_GT(sizes[i] - sizes[i - 1], 1u << 19)
        << "pages " << (i - 1) * kStretch + 1 << " to " << i * kStretch << " grew the file from "
        << sizes[i - 1] << " to " << sizes[i] << " bytes";
  EXPECT_THAT(RunCommand("pdfinfo " + ShellQuote(Pdf())), HasSubstr("Pages:           600"));
}

// Users run under locales that write a decimal comma; the numbers of the PDF keep their point.
TEST_F(PdfWriterTest, NumbersDoNotFollowTheLocale) {
  // A locale of our own, compiled into the test's folder: the machine's set is left alone.
  int status = -1;
  RunCommand("localedef -i de_DE -f UTF-8 " + ShellQuote(Dir + "/de_DE.UTF-8") + " 2>&1", &status);
  ASSERT_EQ(status, 0) << "localedef needs the locales package";
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  Scratch.SetEnv("LOCPATH", Dir);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char decimal[16];
  std::snprintf(decimal, sizeof decimal, "%.1f", 0.5);
  EXPECT_STREQ(decimal, "0,5") << "the locale writes a decimal comma";

  const QPageLayout layout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                           QMarginsF(7.5, 7.5, 7.5, 7.5));
  TFileDevice device(layout, Pdf());
  device.StartDoc("Komma");
  device.StartPage();
  device.Surface().TextOut(PrintFont("ＭＳ Ｐ明朝"), 1000, 2000, "Dezimalzeichen");
  device.Surface().TextOut(PrintFont("ＭＳ Ｐ明朝", fsBold), 1000, 2100, "fett");
  device.EndDoc();
  std::setlocale(LC_ALL, previous.c_str());

  int check = -1;
  EXPECT_THAT(RunCommand("qpdf --check " + ShellQuote(Pdf()) + " 2>&1", &check),
              HasSubstr("No syntax or stream encoding errors"));
  EXPECT_EQ(check, 0);
  // The text is where it was drawn, from the printable area's corner (a fraction of a point from
  // the sheet's).
  const QPoint origin = layout.paintRectPixels(kDpi).topLeft();
  const std::vector<TWord> words = Words(Pdf());
  ASSERT_EQ(words.size(), 2u) << RunCommand("pdftotext " + ShellQuote(Pdf()) + " -");
  EXPECT_EQ(words[0].Text, "Dezimalzeichen");
  EXPECT_NEAR(words[0].XMin, 1000 + origin.x(), 1);
  EXPECT_NEAR(words[0].YMin, 2000 + origin.y(), 1);
}

// A file that cannot be written to the end is an error, never a delivered job.
TEST_F(PdfWriterTest, WriteErrorFailsTheJob) {
  TFileDevice device(A4Landscape(), "/dev/full");
  device.StartDoc("full disk");
  device.StartPage();
  device.Surface().TextOut(PrintFont(), 100, 100, "text");
  ExpectThrowWithMessage<EPrinter>([&] { device.EndDoc(); }, HasSubstr("full disk"));
  EXPECT_TRUE(device.Output().Discarded);
  EXPECT_EQ(device.Output().Delivered, "");
  // The device is ready for the next job.
  EXPECT_THROW(device.Surface().TextOut(PrintFont(), 0, 0, "x"), EPrinter);
}

TEST_F(PdfWriterTest, DrawingNeedsAnOpenJobAndJobsDoNotNest) {
  TFileDevice device(A4Landscape(), Pdf());
  EXPECT_THROW(device.Surface().TextOut(PrintFont(), 0, 0, "x"), EPrinter);
  EXPECT_THROW(device.Surface().Rectangle(TPen(), 0, 0, 10, 10), EPrinter);
  EXPECT_EQ(device.Surface().TextWidth(PrintFont(), "x"), 29);
  device.StartDoc("one");
  EXPECT_THROW(device.StartDoc("two"), EPrinter);
  device.EndDoc();
  EXPECT_EQ(device.Output().Delivered, Pdf());
}

// What a long job draws on a sheet: a frame, a bold header, and two columns of lines in two fonts,
// some of kanji (which take the long character codes), some with gaps between them, one with a
// character the print font lacks.
void DrawSheet(TCanvasDevice& canvas, std::mt19937& random, int sheet) {
  std::uniform_int_distribution<int> lead(0x88, 0x97), trail(0x9F, 0xFC), letter('!', '~');
  TPen pen;
  pen.Width = 4;
  canvas.Rectangle(pen, 150, 120, 6850, 4840);
  canvas.TextOut(PrintFont("ＭＳ ゴシック", fsBold), 1600, 150,
                 Utf8ToSjis("見出し ") + std::to_string(sheet));
  for (const int x : {200, 3600})
    for (int row = 0; row < 60; ++row) {
      if (row % 9 == 8) continue;  // a blank line
      std::string line;
      for (int i = 0; i < 40; ++i) {
        if (row % 3 == 0) line += static_cast<char>(lead(random));
        line += static_cast<char>(row % 3 == 0 ? trail(random) : letter(random));
      }
      if (row == 30) line += "\xFD";
      canvas.TextOut(PrintFont(row % 5 == 0 ? "ＭＳ Ｐ明朝" : "ＭＳ 明朝"), x, 300 + row * 75,
                     line);
    }
}

// The file with its creation date taken out: the one thing that differs between two writes.
std::string WithoutDate(const std::string& pdf) {
  return std::regex_replace(ReadFileBytes(pdf), std::regex(R"(/CreationDate\(D:\d+Z\))"), "");
}

// The threads of this process that write PDF files.
int Writers() {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task"))
    if (ReadFileBytes(task.path() / "comm") == std::string(TPdfFile::kWriterName) + "\n") ++count;
  return count;
}

// Pages compressed and written by a thread of their own make the same file as written by the
// caller, and the file is sound.
TEST_F(PdfWriterTest, WritingOnItsOwnThreadMakesTheSameFile) {
  auto write = [&](TPdfWriting writing, const std::string& pdf) {
    std::mt19937 random(5);
    TFileDevice device(A4Landscape(), pdf);
    device.SetWriting(writing);
    device.StartDoc("same");
    for (int sheet = 1; sheet <= 40; ++sheet) {
      device.StartPage();
      DrawSheet(device.Surface(), random, sheet);
      if (sheet == 20) {
        EXPECT_EQ(Writers(), writing == TPdfWriting::Background ? 1 : 0);
      }
    }
    device.EndDoc();
    EXPECT_EQ(Writers(), 0);
  };
  const std::string inline_ = Dir + "/inline.pdf", background = Dir + "/background.pdf";
  write(TPdfWriting::Inline, inline_);
  write(TPdfWriting::Background, background);
  const std::string expected = WithoutDate(inline_);
  EXPECT_EQ(WithoutDate(background), expected);
  EXPECT_GT(expected.size(), 100000u);

  int status = -1;
  const std::string check = RunCommand("qpdf --check " + ShellQuote(background) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_THAT(check, HasSubstr("No syntax or stream encoding errors"));
  const std::string text = RunCommand("pdftotext -f 40 -l 40 " + ShellQuote(background) + " -");
  EXPECT_THAT(text, HasSubstr("見出し 40"));
}

struct TWritingCase {
  const char* Name;
  TPdfWriting Writing;
};

class PdfWritingTest : public PdfWriterTest, public testing::WithParamInterface<TWritingCase> {};

// A disk that fills up in the middle of a long job stops the job at the next page with the
// system's reason, however the pages are written, and leaves no thread behind.
TEST_P(PdfWritingTest, FullDiskStopsTheJobAtANextPage) {
  std::mt19937 random(3);
  TFileDevice device(A4Landscape(), "/dev/full");
  device.SetWriting(GetParam().Writing);
  device.StartDoc("full disk");
  std::string message;
  // Each sheet adds about 20 kB; the file's buffer of 1 MB meets the full disk within 60 sheets.
  int sheet = 1;
  for (; sheet <= 200 && message.empty(); ++sheet) {
    try {
      device.StartPage();
      DrawSheet(device.Surface(), random, sheet);
    } catch (const EPrinter& e) {
      message = e.Message;
    }
  }
  EXPECT_EQ(message, std::string("PDFファイルに書き込めません: ") + std::strerror(ENOSPC));
  EXPECT_LT(sheet, 200);
  device.AbortDoc();
  EXPECT_TRUE(device.Output().Discarded);
  EXPECT_EQ(device.Output().Delivered, "");
  EXPECT_EQ(Writers(), 0);
}

// A job given up in the middle (as when laying out fails) stops the writing thread, whether the
// job is aborted or its device goes.
TEST_P(PdfWritingTest, JobGivenUpMidwayLeavesNoThread) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "device destroyed" : "job aborted");
    std::mt19937 random(9);
    auto device = std::make_unique<TFileDevice>(A4Landscape(), Pdf());
    device->SetWriting(GetParam().Writing);
    device->StartDoc("given up");
    for (int sheet = 1; sheet <= 30; ++sheet) {
      device->StartPage();
      DrawSheet(device->Surface(), random, sheet);
    }
    EXPECT_EQ(Writers(), GetParam().Writing == TPdfWriting::Background ? 1 : 0);
    if (destroy) {
      device.reset();
    } else {
      device->AbortDoc();
      EXPECT_TRUE(device->Output().Discarded);
      EXPECT_EQ(device->Output().Delivered, "");
    }
    EXPECT_EQ(Writers(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Writing, PdfWritingTest,
                         testing::Values(TWritingCase{"Inline", TPdfWriting::Inline},
                                         TWritingCase{"Background", TPdfWriting::Background}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The tables of a TrueType file, by their tags.
std::vector<std::string> TableTags(const std::string& font) {
  auto get16 = [&](std::size_t at) {
    return static_cast<unsigned char>(font.at(at)) << 8 |
           static_cast<unsigned char>(font.at(at + 1));
  };
  std::vector<std::string> tags;
  for (int table = 0; table < get16(4); ++table) tags.push_back(font.substr(12 + 16 * table, 4));
  return tags;
}

struct TSubsetCase {
  const char* Family;
  TFontOutlines Outlines;
};

// A subset holds the glyphs asked for and only the tables a PDF reader draws them from, cut from
// the installed font files (a TrueType font, and a CFF face of a collection).
TEST(FontSubsetTest, SubsetHoldsTheGlyphsAndOnlyTheOutlineTables) {
  for (const TSubsetCase& c : {TSubsetCase{"IPAMincho", TFontOutlines::TrueType},
                               TSubsetCase{"Noto Sans CJK JP", TFontOutlines::Cff}}) {
    SCOPED_TRACE(c.Family);
    QFont font(c.Family);
    font.setPixelSize(58);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_EQ(raw.familyName(), c.Family);
    const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUtf8("日本語Ab"));
    const std::vector<quint32> glyphs(indexes.begin(), indexes.end());
    const TFontProgram program = SubsetFont(raw, glyphs, false);
    ASSERT_EQ(program.Outlines, c.Outlines);
    std::set<unsigned> cids;
    for (const quint32 glyph : glyphs) cids.insert(program.Cids.at(glyph));
    EXPECT_EQ(cids.size(), glyphs.size()) << "a CID of its own for every glyph";
    EXPECT_EQ(cids.count(0), 0u) << "no glyph drawn as .notdef";
    if (c.Outlines == TFontOutlines::TrueType) {
      EXPECT_THAT(TableTags(program.Data),
                  testing::UnorderedElementsAre("glyf", "loca", "head", "hhea", "hmtx", "maxp",
                                                "cvt ", "fpgm", "prep"));
      EXPECT_LT(program.Data.size(), 20000u);
    } else {
      // A bare CFF table of a CID-keyed font: .notdef and the five glyphs.
      EXPECT_EQ(CffGlyphCids(program.Data).size(), glyphs.size() + 1);
    }
  }
}

}  // namespace
