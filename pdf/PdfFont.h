// A font as a PDF document carries it: each glyph gets a character code at its first use (one
// byte for the first 128, two bytes after), and at the document's end the font is written as a
// Type0 font over a CID font (CIDFontType2 for TrueType outlines, CIDFontType0 for CFF), with the
// subset of its glyphs, their widths, a CMap from the codes to the CIDs and one to the text.
#pragma once

#include <QRawFont>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TPdfFile;

class TPdfFont {
 public:
  // The font of `raw`'s face with the resource name "F<number>".
  TPdfFont(const QRawFont& raw, int number);

  // The same font file in another size or with synthesised bold has the same key.
  static std::string KeyOf(const QRawFont& raw);
  const std::string& Key() const { return FontKey; }
  // Whether its outlines and licence let the font be embedded; otherwise its glyphs are painted.
  bool Embeddable() const { return Embedding; }
  const std::string& Name() const { return ResourceName; }
  const QRawFont& Raw() const { return Font; }

  // The glyph's width as the font gives it, in hundredths of a thousandth of the em.
  long Width(quint32 glyph) const;
  // The glyph's character code in this document, with the text it stands for (empty: none). A
  // document uses at most a few thousand glyphs of a font; should the codes run out, .notdef
  // stands in.
  std::uint32_t Use(quint32 glyph, const QString& text);

  // Writes the font and everything it refers to, the Type0 font as `object`. Raises EPrinter when
  // the font cannot be read.
  void Write(TPdfFile& file, int object) const;

  // A character code as the digits of a hex string: two or four.
  static void AppendCode(std::string& out, std::uint32_t code);

 private:
  struct TEntry {
    std::uint32_t Code;
    quint32 Glyph;
    QString Text;
  };

  // The descriptor's entries of the font's box and vertical metrics.
  std::string Metrics() const;
  // The bodies of the CMaps from the codes to the CIDs (given by `cidOf` for each glyph) and to the
  // text.
  std::pair<std::string, std::string> CodeMaps(const std::function<unsigned(quint32)>& cidOf) const;

  QRawFont Font;
  std::string FontKey;
  std::string ResourceName;
  bool Embedding = false;
  bool Whole = false;  // the licence asks for the font without subsetting
  unsigned UnitsPerEm = 1000;
  unsigned GlyphCount = 0;   // 0 when not embedded
  unsigned LongMetrics = 1;  // glyphs with a width of their own; the last one's serves the rest
  QByteArray Hmtx;
  std::unordered_map<quint32, std::uint32_t> Codes;  // by glyph, of the glyphs used
  std::vector<TEntry> Entries;                       // in the order of first use
  std::uint32_t NextShort = 0, NextLong = 0x8000;
};
