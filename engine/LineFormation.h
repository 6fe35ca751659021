// Line formation: a document's text cut into pieces that fit the width of a logical page, after
// tabs have been expanded and control bytes blanked. Widths come from a width function, measured
// once per character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SheetGeometry.h"
#include "platform/Graphics.h"
#include "settings/PrintOptions.h"

// Widths of the characters of one font, measured once each. Widths are additive, so the width of
// a text is the sum of the widths of its characters.
class TCharWidths {
 public:
  TCharWidths() { Clear(); }
  // Forgets every width.
  void Clear();
  // Widths of `font` from now on; a font other than the one cached so far clears the cache.
  void Use(const TFont& font);
  // Width of the one character (one byte, or a lead byte and its trail byte) at `c`.
  int Of(const TTextWidthFunction& textWidth, const char* c, std::size_t length);
  int OfByte(const TTextWidthFunction& textWidth, unsigned char b) {
    const int known = Single[b];
    return known >= 0 ? known : Measure(textWidth, b);
  }
  int OfPair(const TTextWidthFunction& textWidth, unsigned char lead, unsigned char trail) {
    if (!Double.empty()) {
      const int known = Double[lead * 256u + trail];
      if (known >= 0) return known;
    }
    return MeasurePair(textWidth, lead, trail);
  }

 private:
  int Measure(const TTextWidthFunction& textWidth, unsigned char b);
  int MeasurePair(const TTextWidthFunction& textWidth, unsigned char lead, unsigned char trail);

  TFont Font;
  bool HasFont = false;
  int Single[256];
  std::vector<int> Double;  // lead byte * 256 + trail byte; allocated at the first double-byte
};

// The line formation state of one document: StartText or TakeText gives it its text, NextLine cuts
// the next piece, until HasText is false. Reads TabSpace and NewPageCharAvailable of `options` at
// every tab and form feed.
//
// Line breaks are read as they stand: CR LF, a lone CR and a lone LF each end a source line (so LF
// CR is two breaks), and the byte after a Shift_JIS lead byte is never taken for a break. The text
// is walked once, without a normalised copy.
class TLineFormer {
 public:
  TLineFormer(const TPrintOptions& options, TTextWidthFunction textWidth)
      : Options(options), MeasureText(std::move(textWidth)) {
    ForgetRunWidths();
  }

  // Set by NextPiece: the piece begins its source line; a form feed ended the piece.
  bool FirstPiece = false;
  bool PageBreakRequested = false;

  // The font the pieces are measured in; its characters are measured afresh.
  void SetFont(const TFont& font);
  const TFont& Font() const { return PrintFont; }

  void StartText(std::string_view text);
  // The same, taking over `text` without a copy.
  void TakeText(std::string&& text);
  bool HasText() const { return Pos < Text.size() || PendingLine; }
  // The next piece, of width `available` or, by its last character, a little more. A piece that
  // is still empty always takes its first character, so that a page without room makes progress.
  // The view stays valid until the next piece is cut or the text or font changes.
  std::string_view NextPiece(int available);
  // The same, as a string of its own.
  std::string NextLine(int available) { return std::string(NextPiece(available)); }
  // Whether the text not yet cut shows nothing on paper (blanks, tabs, line breaks, form feeds and
  // other control bytes only).
  bool RestIsBlank() const { return Pos >= DrawableEnd; }
  // Width of `sjis` in the font, from the widths of its characters.
  int TextWidth(std::string_view sjis);

  // How far the document has come: bytes of its text cut, and in all.
  std::size_t TextDone() const { return Pos; }
  std::size_t TextSize() const { return Text.size(); }

  // Where the cutting stands in the text, to come back to while the text stays the same.
  struct TPlace {
    std::size_t Pos = 0;
    bool InLine = false, PendingLine = false, FirstPiece = false, PageBreakRequested = false;
  };
  TPlace Place() const { return {Pos, InLine, PendingLine, FirstPiece, PageBreakRequested}; }
  void ReturnTo(const TPlace& place);

 private:
  void TextTaken();
  void ForgetRunWidths();

  const TPrintOptions& Options;
  TTextWidthFunction MeasureText;
  TFont PrintFont;
  TCharWidths Widths;

  // The text; what is not cut yet starts at Pos. Within a source line (InLine) that is the
  // unprinted rest of the line, which runs to the next line break; between lines it is the next
  // line. After a form feed the rest of its line is a source line of its own, still to be begun
  // (PendingLine).
  std::string Text;
  std::size_t Pos = 0;
  bool InLine = false;
  bool PendingLine = false;
  // One past the last byte of Text that prints as more than blank space.
  std::size_t DrawableEnd = 0;
  // A piece in which tabs or control bytes were replaced; other pieces are views of Text.
  std::string Expanded;
  // Widths of the bytes that go into a piece as they are, by byte; -1 for the bytes that take
  // more thought (not measured yet, lead bytes, tabs, form feeds, line breaks, control bytes).
  int RunWidths[256];
};
