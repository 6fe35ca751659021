#include "engine/LineFormation.h"

#include <algorithm>

#include "platform/Encoding.h"

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out += c;
      out += text[++i];
    } else {
      out += c;
    }
  }
  return out;
}

void TCharWidths::Clear() {
  HasFont = false;
  std::fill(std::begin(Single), std::end(Single), -1);
  Double.clear();
}

void TCharWidths::Use(const TFont& font) {
  if (HasFont && font == Font) return;
  Clear();
  Font = font;
  HasFont = true;
}

int TCharWidths::Measure(const TTextWidthFunction& textWidth, unsigned char b) {
  const char c = static_cast<char>(b);
  return Single[b] = textWidth(Font, std::string_view(&c, 1));
}

int TCharWidths::Of(const TTextWidthFunction& textWidth, const char* c, std::size_t length) {
  if (length == 1) return OfByte(textWidth, static_cast<unsigned char>(c[0]));
  if (Double.empty()) Double.assign(256 * 256, -1);
  int& known = Double[static_cast<unsigned char>(c[0]) * 256u + static_cast<unsigned char>(c[1])];
  if (known < 0) known = textWidth(Font, std::string_view(c, 2));
  return known;
}

void TLineFormer::SetFont(const TFont& font) {
  PrintFont = font;
  Widths.Clear();
  Widths.Use(font);
}

void TLineFormer::ReturnTo(const TPlace& place) {
  RestPos = place.RestPos;
  LinePos = place.LinePos;
  LineEnd = place.LineEnd;
  PendingLine = place.PendingLine;
  FirstPiece = place.FirstPiece;
  PageBreakRequested = place.PageBreakRequested;
}

void TLineFormer::StartText(std::string_view text) {
  Text = NormalizeLineBreaks(text);
  RestPos = 0;
  LinePos = LineEnd = 0;
  PendingLine = false;
  // None of the bytes that show nothing can be the trail byte of a double-byte character, so the
  // text is read from its end.
  const auto drawable = std::find_if(Text.rbegin(), Text.rend(),
                                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
  DrawableEnd = static_cast<std::size_t>(Text.rend() - drawable);
}

void TLineFormer::TakeSourceLine() {
  const std::size_t lineBreak = Text.find("\r\n", RestPos);
  LinePos = RestPos;
  if (lineBreak == std::string::npos) {
    LineEnd = RestPos = Text.size();
  } else {
    LineEnd = lineBreak;
    RestPos = lineBreak + 2;
  }
}

std::string TLineFormer::NextLine(int available) {
  FirstPiece = PendingLine || LinePos == LineEnd;
  if (FirstPiece && !PendingLine) TakeSourceLine();
  PendingLine = false;

  std::string piece;
  // The piece's width, kept as the sum of its characters' widths.
  int width = 0;
  while (!(width >= available && !piece.empty()) && LinePos < LineEnd) {
    const auto b = static_cast<unsigned char>(Text[LinePos]);
    if (b == '\t') {
      ++LinePos;
      const int tab = Options.TabSpace();
      if (tab > 0) {
        const int spaces = tab - static_cast<int>(piece.size() % tab);
        piece.append(spaces, ' ');
        width += spaces * Widths.OfByte(MeasureText, ' ');
      }
    } else if (b == '\f' && Options.NewPageCharAvailable) {
      // What follows the form feed becomes a source line of its own.
      ++LinePos;
      PendingLine = true;
      PageBreakRequested = true;
      break;
    } else if (b <= 0x08 || (b >= 0x10 && b <= 0x1F)) {
      ++LinePos;
      piece += ' ';
      width += Widths.OfByte(MeasureText, ' ');
    } else {
      // A lead byte goes with its trail byte; a lead byte that ends the text goes alone.
      const std::size_t length = IsLeadByte(b) && LinePos + 1 < LineEnd ? 2 : 1;
      width += Widths.Of(MeasureText, Text.data() + LinePos, length);
      piece.append(Text, LinePos, length);
      LinePos += length;
    }
  }
  return piece;
}

int TLineFormer::TextWidth(std::string_view sjis) {
  int width = 0;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const std::size_t length =
        IsLeadByte(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    width += Widths.Of(MeasureText, sjis.data() + i, length);
    i += length - 1;
  }
  return width;
}
