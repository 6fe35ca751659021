// The drawing surface on Qt's fonts. Shift_JIS text is converted to Unicode per character, and
// every character advances by a whole number of device pixels, so that the width of a text is
// exactly the sum of the widths of its characters, as measured and as drawn.
#pragma once

#include <QFont>
#include <QRawFont>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Encoding.h"
#include "platform/Graphics.h"

class QPainter;

// A table of entries by character code (65536 of them) whose unused parts cost nothing: its memory
// comes zeroed from the system, page by page as it is first touched, and an entry of all zero
// bytes must be the entry's default. A print touches few of the pages.
template <typename T>
class TCodeTable {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr unsigned kSize = 0x10000;
  TCodeTable() : Entries(static_cast<T*>(std::calloc(kSize, sizeof(T)))) {
    if (!Entries) throw std::bad_alloc();
  }
  T& operator[](unsigned code) { return Entries.get()[code]; }

 private:
  struct TFree {
    void operator()(T* entries) const { std::free(entries); }
  };
  std::unique_ptr<T, TFree> Entries;
};

// Measures Shift_JIS text in Qt's fonts: every character advances by its own width rounded to
// whole device pixels, measured once per font and kept. The devices that draw derive from it, so
// that what they draw is exactly where it was measured.
class TQtTextMetrics : public TCanvasDevice {
 public:
  TQtTextMetrics();
  ~TQtTextMetrics() override;

  int TextWidth(const TFont& font, std::string_view sjis) override;

  // The Qt font a TFont stands for: pixel size = the character height at the device's resolution.
  static QFont ToQFont(const TFont& font);

 protected:
  // One Shift_JIS character (a single byte, or a lead byte with its trail byte) in one font.
  struct TGlyph {
    bool Measured = false;
    bool Own = false;  // the print font has the glyph; otherwise Qt's font fallback draws it
    int Advance = 0;
    quint32 Index = 0;
  };
  struct TFontCache {
    TFont Key;
    QFont Font;
    QRawFont Raw;
    int Ascent = 0;
    TCodeTable<TGlyph> Glyphs;  // by character code: byte, or lead byte << 8 | trail byte
  };

  TFontCache& Cache(const TFont& font);
  const TGlyph& Glyph(TFontCache& cache, unsigned code);

  // Walks a Shift_JIS text character by character: calls `f(code)` where code is the byte, or
  // the lead byte << 8 | trail byte. A lead byte at the very end stands alone.
  template <typename F>
  static void ForEachCharacter(std::string_view sjis, F f) {
    for (std::size_t i = 0; i < sjis.size();) {
      const auto b = static_cast<unsigned char>(sjis[i]);
      if (IsLeadByte(b) && i + 1 < sjis.size()) {
        f(b << 8 | static_cast<unsigned char>(sjis[i + 1]));
        i += 2;
      } else {
        f(b);
        i += 1;
      }
    }
  }
  // The character `code` in Unicode.
  static QString CharacterText(unsigned code);

 private:
  std::vector<std::unique_ptr<TFontCache>> Fonts;
  TFontCache* LastFont = nullptr;
};

// The real drawing surface on a QPainter.
class TQtCanvasDevice : public TQtTextMetrics {
 public:
  // The page drawn on; null between jobs, when the device only measures.
  void SetPainter(QPainter* painter) { Painter = painter; }

  // Draws with the top-left corner of the character cells at (x, y).
  void TextOut(const TFont& font, int x, int y, std::string_view sjis) override;
  // Outline with the pen's width, inside painted white.
  void Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) override;

 private:
  QPainter& CheckedPainter();

  QPainter* Painter = nullptr;
};

// Whether Qt draws a bold font from a face of normal weight, by emboldening its outlines.
bool SynthesizedBold(const QRawFont& raw, bool bold);

// Maps the Windows face names of the print fonts to the installed IPA fonts. Returns the faces
// whose substitute is not installed (empty when all resolve).
std::vector<std::string> InstallFontSubstitutes();
