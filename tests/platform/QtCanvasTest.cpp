#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "platform/Encoding.h"
#include "platform/QtCanvas.h"
#include "platform/SysUtils.h"

namespace {

TFont PrintFont(const char* name = "ＭＳ 明朝") {
  TFont font;
  font.Name = name;
  font.Size = 7;
  font.PixelsPerInch = 600;
  return font;
}

TEST(FontSubstitutes, WindowsFacesResolveToTheIpaFonts) {
  EXPECT_THAT(InstallFontSubstitutes(), testing::IsEmpty());
  const std::pair<const char*, const char*> faces[] = {{"ＭＳ 明朝", "IPAMincho"},
                                                       {"ＭＳ Ｐ明朝", "IPAPMincho"},
                                                       {"ＭＳ ゴシック", "IPAGothic"},
                                                       {"ＭＳ Ｐゴシック", "IPAPGothic"}};
  for (const auto& [face, family] : faces) {
    EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(face))).family().toStdString(), family) << face;
    EXPECT_EQ(QFontInfo(TQtCanvasDevice::ToQFont(PrintFont(face))).family().toStdString(), family)
        << face;
  }
}

TEST(QtCanvasFont, PixelSizeIsTheCharacterHeightAtTheDeviceResolution) {
  TFont font = PrintFont("ＭＳ ゴシック");
  font.Style = fsBold;
  font.Pitch = TFontPitch::fpFixed;
  const QFont q = TQtCanvasDevice::ToQFont(font);
  EXPECT_EQ(q.pixelSize(), 58);
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.fixedPitch());
  EXPECT_FALSE(q.kerning());
  EXPECT_FALSE(TQtCanvasDevice::ToQFont(PrintFont()).bold());
}

// The IPA fonts give full-width characters one em and half-width ones half an em, so at 58 pixels
// per em the widths are known.
TEST(QtCanvasWidth, FullAndHalfWidthCharactersAtSevenPointsAndSixHundredDpi) {
  TQtCanvasDevice device;
  const TFont font = PrintFont();
  EXPECT_EQ(device.TextWidth(font, Utf8ToSjis("日")), 58);
  EXPECT_EQ(device.TextWidth(font, Utf8ToSjis("あ")), 58);
  EXPECT_EQ(device.TextWidth(font, "A"), 29);
  EXPECT_EQ(device.TextWidth(font, Utf8ToSjis("ｱ")), 29);
  EXPECT_EQ(device.TextWidth(font, ""), 0);
}

struct TWidthCase {
  const char* Name;
  const char* Face;
  std::string Sjis;
  friend void PrintTo(const TWidthCase& c, std::ostream* out) {
    *out << c.Face << ": " << SjisToUtf8(c.Sjis);
  }
};

class QtCanvasAdditivity : public testing::TestWithParam<TWidthCase> {};

// The width of a text is the sum of the widths of its characters, also where a kerning font would
// pull pairs together ("AV", "To") and for characters the print font lacks.
TEST_P(QtCanvasAdditivity, WidthIsTheSumOfTheCharacterWidths) {
  TQtCanvasDevice device;
  const TFont font = PrintFont(GetParam().Face);
  const std::string& text = GetParam().Sjis;
  int sum = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length =
        IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    const int width = device.TextWidth(font, text.substr(i, length));
    EXPECT_GT(width, 0) << "character at byte " << i;
    sum += width;
    i += length;
  }
  EXPECT_EQ(device.TextWidth(font, text), sum);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QtCanvasAdditivity,
    testing::Values(
        TWidthCase{"KerningPairs", "ＭＳ Ｐ明朝", "AVATo WAVE, Type 1.7"},
        TWidthCase{"JapaneseProportional", "ＭＳ Ｐゴシック",
                   Utf8ToSjis("日本語テキスト、かな ｶﾅ AV")},
        TWidthCase{"VendorCharacters", "ＭＳ 明朝", Utf8ToSjis("①Ⅱ㈱№ 髙﨑 ～∥")},
        TWidthCase{"LoneLeadByteAtTheEnd", "ＭＳ 明朝", "end with a lone lead byte \x82"},
        TWidthCase{"BadTrailBytes", "ＭＳ 明朝", "bad trail \x81\x20 and \xFD\xFE\xFF bytes"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A face at a second size (the header's, shrunk to fit) measures and draws exactly as a device that
// only ever saw that size.
TEST(QtCanvasSizes, AFaceAtASecondSizeMatchesTheSizeLoadedAlone) {
  const std::string text = Utf8ToSjis("見出し AVA ｶﾅ ①");
  for (const char* face : {"ＭＳ 明朝", "ＭＳ Ｐゴシック"}) {
    for (const TFontStyles style : {TFontStyles{0}, fsBold}) {
      TFont first = PrintFont(face);
      first.Style = style;
      first.Size = 9;
      TFont second = first;
      second.Size = 8;
      const auto draw = [&](bool firstSizeBefore) {
        QImage image(1000, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TQtCanvasDevice device;
        device.SetPainter(&painter);
        if (firstSizeBefore) device.TextWidth(first, text);
        const int width = device.TextWidth(second, text);
        device.TextOut(second, 0, 0, text);
        painter.end();
        return std::pair(width, image);
      };
      const auto alone = draw(false);
      const auto after = draw(true);
      EXPECT_EQ(after.first, alone.first) << face << " style " << int{style};
      EXPECT_TRUE(after.second == alone.second) << face << " style " << int{style};
    }
  }
}

// Draws on an image the size of a small page: white inside, gray outside.
class QtCanvasDrawing : public testing::Test {
 protected:
  QtCanvasDrawing() : Image(600, 300, QImage::Format_RGB32) {
    Image.fill(Qt::gray);
    Painter.begin(&Image);
    Device.SetPainter(&Painter);
  }
  QImage& Finished() {
    Painter.end();
    return Image;
  }

  QImage Image;
  QPainter Painter;
  TQtCanvasDevice Device;
};

TEST_F(QtCanvasDrawing, RectangleIsOutlinedWithThePenAndWhiteInside) {
  TPen pen;
  pen.Width = 4;
  Device.Rectangle(pen, 100, 50, 300, 250);
  const QImage& image = Finished();
  EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(100, 150), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(200, 250), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(90, 150), QColor(Qt::gray));
  EXPECT_EQ(image.pixelColor(200, 260), QColor(Qt::gray));
}

// TextOut places the top-left corner of the character cells at (x, y): the ink of "日本" lies
// right of x, below y, within the measured width and one line height.
TEST_F(QtCanvasDrawing, TextOutPutsTheTopLeftCornerAtThePoint) {
  const TFont font = PrintFont();
  const std::string text = Utf8ToSjis("日本");
  const int width = Device.TextWidth(font, text);
  Device.TextOut(font, 200, 100, text);
  const QImage& image = Finished();
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).value() < 64) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "nothing drawn";
  EXPECT_GE(left, 200);
  EXPECT_LT(left, 200 + 15);
  EXPECT_LE(right, 200 + width);
  EXPECT_GT(right, 200 + width - 15);
  EXPECT_GE(top, 100);
  EXPECT_LT(top, 100 + 15);
  EXPECT_LE(bottom, 100 + 58 + 15);
}

// Header texts are bold; the IPA fonts have no bold face, so Qt must embolden the glyphs.
TEST_F(QtCanvasDrawing, BoldTextCarriesMoreInk) {
  TFont font = PrintFont();
  const std::string text = Utf8ToSjis("見出し");
  Device.TextOut(font, 10, 10, text);
  font.Style = fsBold;
  Device.TextOut(font, 10, 150, text);
  const QImage& image = Finished();
  auto ink = [&](int top) {
    int count = 0;
    for (int y = top; y < top + 100; ++y)
      for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).value() < 64;
    return count;
  };
  EXPECT_GT(ink(150), ink(10) * 11 / 10);
}

TEST(QtCanvasWithoutPage, DrawingRaisesButMeasuringWorks) {
  TQtCanvasDevice device;
  EXPECT_THROW(device.TextOut(PrintFont(), 0, 0, "x"), EPrinter);
  EXPECT_THROW(device.Rectangle(TPen(), 0, 0, 10, 10), EPrinter);
  EXPECT_GT(device.TextWidth(PrintFont(), "x"), 0);
}

}  // namespace
