#include "engine/LineFormation.h"

#include <algorithm>
#include <array>

#include "platform/Encoding.h"

namespace {

// How line formation treats each byte.
enum TByteClass : unsigned char {
  kPlain,      // copied as it is
  kLead,       // a Shift_JIS lead byte: copied with the byte after it
  kTab,        // expanded to the next tab stop
  kFormFeed,   // a page break where form feeds are honoured, else copied
  kBlank,      // a control byte, printed as a blank
  kLineBreak,  // CR or LF: ends the source line
};

constexpr std::array<TByteClass, 256> kByteClasses = [] {
  std::array<TByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b)))
      classes[b] = kLead;
    else if (b <= 0x08 || (b >= 0x10 && b <= 0x1F))
      classes[b] = kBlank;
    else
      classes[b] = kPlain;
  }
  classes['\t'] = kTab;
  classes['\f'] = kFormFeed;
  classes['\r'] = kLineBreak;
  classes['\n'] = kLineBreak;
  return classes;
}();

}  // namespace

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

int TCharWidths::MeasurePair(const TTextWidthFunction& textWidth, unsigned char lead,
                             unsigned char trail) {
  if (Double.empty()) Double.assign(256 * 256, -1);
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  return Double[lead * 256u + trail] = textWidth(Font, std::string_view(pair, 2));
}

int TCharWidths::Of(const TTextWidthFunction& textWidth, const char* c, std::size_t length) {
  const auto first = static_cast<unsigned char>(c[0]);
  if (length == 1) return OfByte(textWidth, first);
  return OfPair(textWidth, first, static_cast<unsigned char>(c[1]));
}

void TLineFormer::SetFont(const TFont& font) {
  PrintFont = font;
  Widths.Clear();
  Widths.Use(font);
  ForgetRunWidths();
}

void TLineFormer::ForgetRunWidths() {
  std::fill(std::begin(RunWidths), std::end(RunWidths), -1);
}

void TLineFormer::ReturnTo(const TPlace& place) {
  Pos = place.Pos;
  InLine = place.InLine;
  PendingLine = place.PendingLine;
  FirstPiece = place.FirstPiece;
  PageBreakRequested = place.PageBreakRequested;
}

void TLineFormer::StartText(std::string_view text) {
  Text.assign(text);
  TextTaken();
}

void TLineFormer::TakeText(std::string&& text) {
  Text = std::move(text);
  TextTaken();
}

void TLineFormer::TextTaken() {
  Pos = 0;
  InLine = PendingLine = false;
  // None of the bytes that show nothing can be the trail byte of a double-byte character, so the
  // text is read from its end.
  const auto drawable = std::find_if(Text.rbegin(), Text.rend(),
                                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
  DrawableEnd = static_cast<std::size_t>(Text.rend() - drawable);
}

std::string_view TLineFormer::NextPiece(int available) {
  FirstPiece = PendingLine || !InLine;
  PendingLine = false;
  InLine = true;

  // The byte after the text is the string's terminating 0x00, a control byte: runs stop there.
  const char* const text = Text.data();
  const std::size_t end = Text.size();
  std::size_t pos = Pos;
  // The piece is a view of the text until a byte has to be replaced; from then on it is built in
  // Expanded, bytes from `run` to `pos` going in as they are, appended in one go.
  Expanded.clear();
  bool expanded = false;
  std::size_t run = pos;
  const auto pieceLength = [&] { return Expanded.size() + (pos - run); };
  const auto flush = [&] {
    Expanded.append(text + run, pos - run);
    run = pos;
  };
  // The piece's width, kept as the sum of its characters' widths.
  int width = 0;
  while (pos < end && !(width >= available && pieceLength() > 0)) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (const int known = RunWidths[b]; known >= 0) {
      width += known;
      ++pos;
      // The rest of a run of bytes of known width, while it fits: the piece is no longer empty.
      for (int next;
           width < available && (next = RunWidths[static_cast<unsigned char>(text[pos])]) >= 0;
           ++pos)
        width += next;
      continue;
    }
    TByteClass kind = kByteClasses[b];
    if (kind == kFormFeed && !Options.NewPageCharAvailable) kind = kPlain;
    if (kind == kPlain) {
      const int byteWidth = Widths.OfByte(MeasureText, b);
      // A form feed's class depends on the options of the moment: it stays off the fast way.
      if (kByteClasses[b] == kPlain) RunWidths[b] = byteWidth;
      width += byteWidth;
      ++pos;
    } else if (kind == kLead) {
      // A lead byte goes with its trail byte; a lead byte that ends the text goes alone.
      if (pos + 1 < end) {
        width += Widths.OfPair(MeasureText, b, static_cast<unsigned char>(text[pos + 1]));
        pos += 2;
      } else {
        width += Widths.OfByte(MeasureText, b);
        ++pos;
      }
    } else if (kind == kLineBreak) {
      break;
    } else {
      flush();
      ++pos;
      run = pos;
      expanded = true;
      if (kind == kTab) {
        const int tab = Options.TabSpace();
        if (tab > 0) {
          const int spaces = tab - static_cast<int>(Expanded.size() % tab);
          Expanded.append(spaces, ' ');
          width += spaces * Widths.OfByte(MeasureText, ' ');
        }
      } else if (kind == kBlank) {
        Expanded += ' ';
        width += Widths.OfByte(MeasureText, ' ');
      } else {
        // A form feed: what follows it on its line becomes a source line of its own.
        PendingLine = true;
        PageBreakRequested = true;
        break;
      }
    }
  }
  std::string_view piece;
  if (expanded) {
    flush();
    piece = Expanded;
  } else {
    piece = std::string_view(text + run, pos - run);
  }
  // A source line whose rest is empty is done: its line break is passed over.
  if (!PendingLine &&
      (pos == end || kByteClasses[static_cast<unsigned char>(text[pos])] == kLineBreak)) {
    InLine = false;
    if (pos < end) pos += text[pos] == '\r' && pos + 1 < end && text[pos + 1] == '\n' ? 2 : 1;
  }
  Pos = pos;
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
