#include "platform/QtCanvas.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Encoding.h"
#include "platform/FontMemory.h"
#include "platform/SysUtils.h"

QString TQtTextMetrics::CharacterText(unsigned code) {
  char bytes[2];
  std::size_t length = 0;
  if (code > 0xFF) bytes[length++] = static_cast<char>(code >> 8);
  bytes[length++] = static_cast<char>(code & 0xFF);
  return QString::fromStdString(SjisToUtf8(std::string_view(bytes, length)));
}

TQtTextMetrics::TQtTextMetrics() = default;
TQtTextMetrics::~TQtTextMetrics() = default;

QFont TQtTextMetrics::ToQFont(const TFont& font) {
  QFont result(QString::fromStdString(font.Name));
  result.setPixelSize(std::max(1, std::abs(font.Height())));
  result.setBold((font.Style & fsBold) != 0);
  result.setFixedPitch(font.Pitch == TFontPitch::fpFixed);
  if (font.Pitch == TFontPitch::fpFixed) result.setStyleHint(QFont::TypeWriter);
  result.setKerning(false);
  result.setHintingPreference(QFont::PreferNoHinting);
  return result;
}

TQtTextMetrics::TFontCache& TQtTextMetrics::Cache(const TFont& font) {
  if (LastFont && LastFont->Key == font) return *LastFont;
  for (auto& cache : Fonts) {
    if (cache->Key == font) return *(LastFont = cache.get());
  }
  auto cache = std::make_unique<TFontCache>();
  cache->Key = font;
  cache->Font = ToQFont(font);
  // The same face at another size is the one already found, scaled: looking a font up again
  // matches it against the whole font configuration and gathers its fallbacks once more.
  const auto sameFace = std::find_if(Fonts.begin(), Fonts.end(), [&font](const auto& other) {
    return other->Key.Name == font.Name && other->Key.Pitch == font.Pitch &&
           other->Key.Style == font.Style;
  });
  if (sameFace != Fonts.end()) {
    cache->Raw = (*sameFace)->Raw;
    cache->Raw.setPixelSize(cache->Font.pixelSize());
  }
  if (cache->Raw.isValid()) {
    cache->Ascent = static_cast<int>(std::lround(cache->Raw.ascent()));
  } else {
    const QString request = QString::fromStdString(font.Name);
    PrepareFontRequest(request);
    cache->Raw = QRawFont::fromFont(cache->Font);
    // Qt gives no font for sizes its rasteriser refuses (tens of thousands of pixels).
    if (!cache->Raw.isValid())
      throw EPrinter("印刷フォント「" + font.Name + "」を " +
                     std::to_string(cache->Font.pixelSize()) + " ピクセルで読み込めません");
    cache->Ascent = static_cast<int>(std::lround(QFontMetricsF(cache->Font).ascent()));
    NoteFontUsed(request, cache->Raw.familyName());
  }
  Fonts.push_back(std::move(cache));
  return *(LastFont = Fonts.back().get());
}

const TQtTextMetrics::TGlyph& TQtTextMetrics::Glyph(TFontCache& cache, unsigned code) {
  TGlyph& glyph = cache.Glyphs[code];
  if (glyph.Measured) return glyph;
  const QString text = CharacterText(code);
  const QList<quint32> indexes =
      cache.Raw.isValid() ? cache.Raw.glyphIndexesForString(text) : QList<quint32>();
  qreal advance;
  if (indexes.size() == 1 && indexes[0] != 0) {
    glyph.Own = true;
    glyph.Index = indexes[0];
    advance = cache.Raw.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances)[0].x();
  } else {
    PrepareFallbackFonts();
    advance = QFontMetricsF(cache.Font).horizontalAdvance(text);
  }
  glyph.Advance = static_cast<int>(std::lround(advance));
  glyph.Measured = true;
  return glyph;
}

int TQtTextMetrics::TextWidth(const TFont& font, std::string_view sjis) {
  TFontCache& cache = Cache(font);
  int width = 0;
  ForEachCharacter(sjis, [&](unsigned code) { width += Glyph(cache, code).Advance; });
  return width;
}

namespace {

// A line `width` wide, but at least one pixel of the surface wide when the painter scales it down
// (a sheet on screen): thinner, antialiasing would draw it grey, where a PDF viewer and a printer
// draw it solid.
qreal VisibleWidth(const QPainter& painter, qreal width) {
  const qreal scale = painter.transform().m11();
  return scale > 0 ? std::max(width, 1 / scale) : width;
}

// Draws `run` at `origin`. Scaled down (a sheet on screen), Qt draws a bold font whose face is of
// normal weight with the face's outlines as they are, at half the ink of the printed page; there
// the glyphs are emboldened here as the PDF output does it, by stroking their outlines a 24th of
// the em wide.
void DrawGlyphs(QPainter& painter, QPointF origin, const QGlyphRun& run, bool bold) {
  const QRawFont raw = run.rawFont();
  if (!raw.isValid()) return;  // no font at all for the character: it stays blank
  if (!SynthesizedBold(raw, bold) || painter.transform().m11() >= 1) {
    painter.drawGlyphRun(origin, run);
    return;
  }
  QPainterPath outlines;
  const QList<quint32> indexes = run.glyphIndexes();
  const QList<QPointF> positions = run.positions();
  for (qsizetype i = 0; i < indexes.size(); ++i)
    outlines.addPath(raw.pathForGlyph(indexes[i]).translated(origin + positions[i]));
  QPen pen(Qt::black, raw.pixelSize() / 24, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);  // a PDF's default
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::black);
  painter.drawPath(outlines);
  painter.restore();
}

}  // namespace

QPainter& TQtCanvasDevice::CheckedPainter() {
  if (Painter == nullptr || !Painter->isActive()) throw EPrinter("キャンバスに描画できません");
  return *Painter;
}

void TQtCanvasDevice::TextOut(const TFont& font, int x, int y, std::string_view sjis) {
  QPainter& painter = CheckedPainter();
  TFontCache& cache = Cache(font);
  const bool bold = (font.Style & fsBold) != 0;
  const QPointF baseline(x, y + cache.Ascent);
  QGlyphRun run;
  run.setRawFont(cache.Raw);
  QList<quint32> indexes;
  QList<QPointF> positions;
  auto flush = [&] {
    if (indexes.isEmpty()) return;
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    DrawGlyphs(painter, baseline, run, bold);
    indexes.clear();
    positions.clear();
  };
  int pen = 0;
  ForEachCharacter(sjis, [&](unsigned code) {
    const TGlyph& glyph = Glyph(cache, code);
    if (glyph.Own) {
      indexes.append(glyph.Index);
      positions.append(QPointF(pen, 0));
    } else {
      // A character the print font lacks: Qt's fallback font draws it in the measured cell.
      flush();
      QTextLayout layout(CharacterText(code), cache.Font);
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const QPointF origin = baseline + QPointF(pen, -layout.lineAt(0).ascent());
      for (const QGlyphRun& fallback : layout.glyphRuns())
        DrawGlyphs(painter, origin, fallback, bold);
    }
    pen += glyph.Advance;
  });
  flush();
}

void TQtCanvasDevice::Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) {
  QPainter& painter = CheckedPainter();
  painter.save();
  painter.setPen(QPen(Qt::black, VisibleWidth(painter, pen.Width), Qt::SolidLine, Qt::SquareCap,
                      Qt::MiterJoin));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
  painter.restore();
}

bool SynthesizedBold(const QRawFont& raw, bool bold) {
  constexpr unsigned kSemiBold = 600;  // OS/2 usWeightClass
  const QByteArray os2 = raw.fontTable("OS/2");
  const unsigned weight =
      os2.size() < 6 ? 0
                     : static_cast<unsigned char>(os2[4]) << 8 | static_cast<unsigned char>(os2[5]);
  return bold && weight < kSemiBold;
}

std::vector<std::string> InstallFontSubstitutes() {
  static const char* const kSubstitutes[][2] = {
      {"ＭＳ 明朝", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"ＭＳ ゴシック", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"},
  };
  // Looked up in the font database's list, not resolved: resolving loads a font engine and its
  // fallback list for each face, which most runs never draw with, and even hasFamily runs the
  // font configuration's substitution rules once per name.
  const QStringList installed = QFontDatabase::families();
  std::vector<std::string> missing;
  for (const auto& [face, substitute] : kSubstitutes) {
    QFont::insertSubstitution(QString::fromUtf8(face), QString::fromUtf8(substitute));
    if (!installed.contains(QString::fromUtf8(substitute), Qt::CaseInsensitive))
      missing.push_back(face);
  }
  return missing;
}
