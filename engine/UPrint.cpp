#include "engine/UPrint.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/UTimeString.h"
#include "platform/Encoding.h"
#include "platform/Forms.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"

namespace {

// Sets a flag for the life of a scope, also when it is left by an exception.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : Flag(flag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& Flag;
};

int DecimalDigits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

constexpr std::string_view kBusy = "印刷中";

}  // namespace

TPrintEngine& PrintEngine() {
  static TPrintEngine engine;
  return engine;
}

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

int TCharWidths::Measure(TCanvas& canvas, unsigned char b) {
  const char c = static_cast<char>(b);
  return Single[b] = canvas.TextWidth(std::string_view(&c, 1));
}

int TCharWidths::Of(TCanvas& canvas, const char* c, std::size_t length) {
  if (length == 1) return OfByte(canvas, static_cast<unsigned char>(c[0]));
  if (Double.empty()) Double.assign(256 * 256, -1);
  int& known = Double[static_cast<unsigned char>(c[0]) * 256u + static_cast<unsigned char>(c[1])];
  if (known < 0) known = canvas.TextWidth(std::string_view(c, 2));
  return known;
}

void TPrintEngine::BeginRequest(int documentCount) {
  if (InRequest) throw EPrinter(std::string(kBusy));
  InRequest = true;
  PageState.SheetCount = 0;
  PageState.DocumentCount = documentCount;
}

void TPrintEngine::EndRequest() {
  InRequest = false;
}

void TPrintEngine::ComputeGeometry() {
  if (InDocument) throw EPrinter(std::string(kBusy));
  TSheetGeometry g;
  KwPrinter->GetPageSize(g.SheetWidth, g.SheetHeight);
  TCanvas& canvas = KwPrinter->Canvas();
  const TPrintOptions& options = PrintOptions();
  const int offset = options.Offset();
  g.MarginTop = g.MarginBottom = offset;
  g.MarginLeft = g.MarginRight = offset * 5 / 4;
  g.PageGap = offset + 20;
  if (options.PrintHeader) {
    g.HeaderPadding = 20;
    g.HeaderHeight = std::abs(canvas.Font.Height()) + 2 * g.HeaderPadding;
  }
  g.FrameHeight = g.SheetHeight - g.MarginBottom - g.MarginTop - g.HeaderHeight;
  g.PageWidth = (g.SheetWidth - g.MarginLeft - g.MarginRight - g.PageGap) / 2;
  g.InsetLeft = g.InsetRight = 50;
  g.InsetTop = g.InsetBottom = 30;
  g.TextAreaWidth = g.PageWidth - g.InsetLeft - g.InsetRight;
  g.TextAreaHeight = g.FrameHeight - g.InsetTop - g.InsetBottom;
  for (char digit = '0'; digit <= '9'; ++digit)
    g.DigitWidth = std::max(g.DigitWidth, canvas.TextWidth(std::string_view(&digit, 1)));
  SheetGeometry = g;
  // A new job may print on another printer: its characters are measured afresh.
  Widths.Clear();
}

void TPrintEngine::CheckGeometry() const {
  // Not even one line of the print font fits on the page.
  if (SheetGeometry.TextAreaWidth <= 0 ||
      SheetGeometry.TextAreaHeight < std::abs(KwPrinter->Canvas().Font.Height()))
    throw EPrintLayoutError("印刷フォントまたは余白が用紙に対して大きすぎるため、印刷できません");
}

void TPrintEngine::StartText(std::string_view text) {
  Text = NormalizeLineBreaks(text);
  RestPos = 0;
  LinePos = LineEnd = 0;
  PendingLine = false;
  // Blanks, tabs, line breaks, form feeds and the other control bytes show nothing on paper; none
  // of them can be the trail byte of a double-byte character, so the text is read from its end.
  const auto drawable = std::find_if(Text.rbegin(), Text.rend(),
                                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
  DrawableEnd = static_cast<std::size_t>(Text.rend() - drawable);
}

void TPrintEngine::TakeSourceLine() {
  const std::size_t lineBreak = Text.find("\r\n", RestPos);
  LinePos = RestPos;
  if (lineBreak == std::string::npos) {
    LineEnd = RestPos = Text.size();
  } else {
    LineEnd = lineBreak;
    RestPos = lineBreak + 2;
  }
}

std::string TPrintEngine::NextLine() {
  FirstPiece = PendingLine || LinePos == LineEnd;
  if (FirstPiece && !PendingLine) TakeSourceLine();
  PendingLine = false;

  TCanvas& canvas = KwPrinter->Canvas();
  Widths.Use(canvas.Font);
  const int available = AvailableWidth();
  std::string piece;
  // The piece's width, kept as the sum of its characters' widths. A piece that is still empty
  // always takes its first character, so that a page without room still makes progress.
  int width = 0;
  while (!(width >= available && !piece.empty()) && LinePos < LineEnd) {
    const auto b = static_cast<unsigned char>(Text[LinePos]);
    if (b == '\t') {
      ++LinePos;
      const int tab = PrintOptions().TabSpace();
      if (tab > 0) {
        const int spaces = tab - static_cast<int>(piece.size() % tab);
        piece.append(spaces, ' ');
        width += spaces * Widths.OfByte(canvas, ' ');
      }
    } else if (b == '\f' && PrintOptions().NewPageCharAvailable) {
      // What follows the form feed becomes a source line of its own.
      ++LinePos;
      PendingLine = true;
      PageBreakRequested = true;
      break;
    } else if (b <= 0x08 || (b >= 0x10 && b <= 0x1F)) {
      ++LinePos;
      piece += ' ';
      width += Widths.OfByte(canvas, ' ');
    } else {
      // A lead byte goes with its trail byte; a lead byte that ends the text goes alone.
      const std::size_t length = IsLeadByte(b) && LinePos + 1 < LineEnd ? 2 : 1;
      width += Widths.Of(canvas, Text.data() + LinePos, length);
      piece.append(Text, LinePos, length);
      LinePos += length;
    }
  }
  return piece;
}

bool TPrintEngine::AdvancePage() {
  TPageState& s = PageState;
  const TSheetGeometry& g = SheetGeometry;
  ++s.PageNumber;
  bool draw = true;
  if (s.DocumentCount >= 2) {
    if (s.FirstPageOfJob) {
      s.FirstPageOfJob = false;
      s.OnRightHalf = false;
    } else if (!s.OnRightHalf) {
      s.OnRightHalf = true;
    } else {
      KwPrinter->NewPage();
      ++s.SheetCount;
      s.OnRightHalf = false;
    }
  } else if (s.PageNumber < s.RangeFirst) {
    // Laid out, not printed: uses no paper.
    s.OnRightHalf = false;
    draw = false;
  } else if (s.PageNumber > s.RangeFirst) {
    if (!s.OnRightHalf) {
      s.OnRightHalf = true;
    } else if (s.PageNumber > s.RangeLast) {
      return false;
    } else {
      KwPrinter->NewPage();
      ++s.SheetCount;
      s.OnRightHalf = false;
    }
  }
  if (draw) {
    s.JobHasPage = true;
    DrawFrameAndHeader();
  }

  s.LineX = g.MarginLeft + g.InsetLeft + (s.OnRightHalf ? g.PageWidth + g.PageGap : 0);
  s.LineY = g.MarginTop + g.HeaderHeight + g.InsetTop;
  if (PrintOptions().PrintLineNumber) {
    s.GutterDigitsWidth = DecimalDigits(s.LineNumber + 100) * g.DigitWidth;
    s.GutterGap = 2 * g.DigitWidth;
    s.NumberRight = s.LineX + s.GutterDigitsWidth - g.InsetLeft / 2;
    s.LineX = s.NumberRight + s.GutterGap;
  } else {
    s.GutterDigitsWidth = s.GutterGap = 0;
  }
  return true;
}

void TPrintEngine::DrawFrameAndHeader() {
  const TSheetGeometry& g = SheetGeometry;
  const TPageState& s = PageState;
  const int left = g.MarginLeft + (s.OnRightHalf ? g.PageWidth + g.PageGap : 0);
  const int right = left + g.PageWidth;
  const bool header = g.HeaderHeight > 0;
  TCanvas& canvas = KwPrinter->Canvas();

  canvas.Pen.Width = 4;
  if (PrintOptions().PrintFrameLine) {
    if (header) canvas.Rectangle(left, g.MarginTop, right, g.MarginTop + g.HeaderHeight);
    canvas.Rectangle(left, g.MarginTop + g.HeaderHeight, right,
                     g.MarginTop + g.HeaderHeight + g.FrameHeight);
  }
  if (!header) return;

  const int y = g.MarginTop + g.HeaderPadding;
  const int size = canvas.Font.Size;
  canvas.Font.Style |= fsBold;
  canvas.Font.Size = size + 2;
  const std::string title = ExtractFileNamePart(s.DocumentTitle);
  canvas.TextOut(left + g.PageWidth / 2 - canvas.TextWidth(title) / 2, y, title);
  canvas.Font.Size = size + 1;
  const std::string label = "Page" + std::to_string(s.PageNumber);
  canvas.TextOut(right - g.InsetRight - canvas.TextWidth(label), y, label);
  canvas.TextOut(left + g.InsetLeft, y, s.DateTimeText);
  canvas.Font.Style &= static_cast<TFontStyles>(~fsBold);
  canvas.Font.Size = size;
}

int TPrintEngine::LineAdvance() const {
  return std::abs(KwPrinter->Canvas().Font.Height()) + std::abs(PrintOptions().LineSpaceHeight());
}

bool TPrintEngine::PagePrinted() const {
  return PageState.DocumentCount >= 2 || PageState.PageNumber >= PageState.RangeFirst;
}

void TPrintEngine::PrintDocument(const std::string& title, const std::string& text) {
  if (InDocument) throw EPrinter(std::string(kBusy));
  TFlagScope printing(InDocument);
  TPageState& s = PageState;
  const TSheetGeometry& g = SheetGeometry;

  s.DocumentTitle = title;
  s.DateTimeText = MakeDateTimeText();
  s.RangeFirst = std::min(PrintOptions().PageMin(), PrintOptions().PageMax());
  s.RangeLast = std::max(PrintOptions().PageMin(), PrintOptions().PageMax());
  // The upper end at its maximum means the end of the document, however long it is.
  if (s.RangeLast == TPrintOptions::PageMaxMax) s.RangeLast = std::numeric_limits<int>::max();
  StartText(text);
  s.LineNumber = 0;
  s.PageNumber = 0;
  AdvancePage();

  const int textBottom = g.MarginTop + g.HeaderHeight + g.InsetTop + g.TextAreaHeight;
  while (HasText()) {
    Application().ProcessMessages();
    PageBreakRequested = false;
    const std::string piece = NextLine();
    if (piece.empty() && PrintOptions().SkipBlankLine) {
      // A skipped blank piece takes no space; a form feed's page break still holds.
      if (!PageBreakRequested) continue;
    } else {
      if (PagePrinted()) {
        TCanvas& canvas = KwPrinter->Canvas();
        if (FirstPiece) {
          ++s.LineNumber;
          if (PrintOptions().PrintLineNumber) {
            const std::string number = std::to_string(s.LineNumber);
            Widths.Use(canvas.Font);
            int width = 0;
            for (const char digit : number) width += Widths.OfByte(canvas, digit);
            canvas.TextOut(s.NumberRight - width, s.LineY, number);
          }
        }
        if (!piece.empty()) canvas.TextOut(s.LineX, s.LineY, piece);
      }
      const int advance = LineAdvance();
      s.LineY += advance;
      if (!PageBreakRequested && s.LineY + advance < textBottom) continue;
    }
    // A document whose rest is blank (its last line filled the page, or only form feeds and empty
    // lines follow) ends on this page rather than spend a page on nothing.
    if (LinePos >= DrawableEnd) break;
    Application().ProcessMessages();
    if (OnPageBoundary) OnPageBoundary();
    if (!AdvancePage()) break;
  }
}
