// The real drawing surface: a QPainter on a printer page. Shift_JIS text is converted to Unicode
// per character, and every character advances by a whole number of device pixels, so that the
// width of a text is exactly the sum of the widths of its characters, as measured and as drawn.
#pragma once

#include <QFont>
#include <QRawFont>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

class QPainter;

class TQtCanvasDevice : public TCanvasDevice {
 public:
  TQtCanvasDevice();
  ~TQtCanvasDevice() override;

  // The page drawn on; null between jobs, when the device only measures.
  void SetPainter(QPainter* painter) { Painter = painter; }

  int TextWidth(const TFont& font, std::string_view sjis) override;
  // Draws with the top-left corner of the character cells at (x, y).
  void TextOut(const TFont& font, int x, int y, std::string_view sjis) override;
  // Outline with the pen's width, inside painted white.
  void Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) override;

  // The Qt font a TFont stands for: pixel size = the character height at the device's resolution.
  static QFont ToQFont(const TFont& font);

 private:
  // One Shift_JIS character (a single byte, or a lead byte with its trail byte) in one font.
  struct TGlyph {
    int Advance = -1;  // -1: not measured yet
    quint32 Index = 0;
    bool Own = false;  // the print font has the glyph; otherwise Qt's font fallback draws it
  };
  struct TFontCache {
    TFont Key;
    QFont Font;
    QRawFont Raw;
    int Ascent = 0;
    std::vector<TGlyph> Glyphs;  // by character code: byte, or lead byte << 8 | trail byte
  };

  TFontCache& Cache(const TFont& font);
  const TGlyph& Glyph(TFontCache& cache, unsigned code);
  QPainter& CheckedPainter();

  QPainter* Painter = nullptr;
  std::vector<std::unique_ptr<TFontCache>> Fonts;
  TFontCache* LastFont = nullptr;
};

// Maps the Windows face names of the print fonts to the installed IPA fonts. Returns the faces
// whose substitute is not installed (empty when all resolve).
std::vector<std::string> InstallFontSubstitutes();
