/*
 * Turns document text into a stream of drawing operations for numbered pages, two to a sheet, and
 * paints such operations on a canvas. A request, then a job, then a document must be begun in that
 * order, with the sheet geometry and the font of Lines set beforehand, because beginning a
 * document already opens its first page. Pieces are then cut and placed until a page is full, and
 * the next page is opened at once. PageState carries the position, numbering and sheet half
 * between these steps. Pages before the range are measured and cut like the others but send
 * nothing to the sink.
 */
#include "engine/PageLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/Encoding.h"

namespace {

constexpr int kFramePenWidth = 4;

TDrawOp BoxOp(TDrawKind kind, int x1, int y1, int x2, int y2) {
  return {kind, x1, y1, x2, y2, 0, {}};
}

TDrawOp TextOp(TDrawKind kind, int x, int y, std::string text, int sizeIncrease = 0) {
  return {kind, x, y, 0, 0, sizeIncrease, std::move(text)};
}

// Gives 1 for anything below 10; 100 is divided twice and gives 3.
int DecimalDigits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

void PaintOp(const TDrawOp& op, TCanvas& canvas) {
  switch (op.Kind) {
    case TDrawKind::NewSheet:
      break;
    case TDrawKind::Page:
      // Set on every printed page, whether frames are drawn or not.
      canvas.Pen.Width = kFramePenWidth;
      break;
    case TDrawKind::Frame:
      canvas.Rectangle(op.X, op.Y, op.X2, op.Y2);
      break;
    case TDrawKind::Header: {
      const int size = canvas.Font.Size;
      // Line numbers and text are painted with the same canvas font, so the size is put back
      // afterwards.
      canvas.Font.Style |= fsBold;
      canvas.Font.Size = size + op.SizeIncrease;
      canvas.TextOut(op.X, op.Y, op.Text);
      canvas.Font.Style &= static_cast<TFontStyles>(~fsBold);
      canvas.Font.Size = size;
      break;
    }
    case TDrawKind::LineNumber:
    case TDrawKind::Text:
      canvas.TextOut(op.X, op.Y, op.Text);
      break;
  }
}

TPageLayout::TPageLayout(const TPrintOptions& options, TTextWidthFunction textWidth)
    : Lines(options, textWidth), Options(options), MeasureText(std::move(textWidth)) {}

// Sheets are counted over the whole request; beginning another job does not reset them.
void TPageLayout::BeginRequest(int documentCount) {
  PageState.SheetCount = 0;
  PageState.DocumentCount = documentCount;
}

void TPageLayout::BeginJob() {
  TPageState& s = PageState;
  s.LineNumber = 0;
  s.PageNumber = 0;
  s.FirstPageOfJob = true;
  s.JobHasPage = false;
  s.OnRightHalf = false;
}

void TPageLayout::BeginDocument(const std::string& title, const std::string& dateTimeText,
                                std::string_view text, TDrawSink& sink) {
  Lines.StartText(text);
  BeginTakenDocument(title, dateTimeText, sink);
}

void TPageLayout::BeginDocument(const std::string& title, const std::string& dateTimeText,
                                std::string&& text, TDrawSink& sink) {
  Lines.TakeText(std::move(text));
  BeginTakenDocument(title, dateTimeText, sink);
}

// Expects the text to be in Lines already. The sheet half is left alone, so in a job of several
// documents the next one may start on the right half.
void TPageLayout::BeginTakenDocument(const std::string& title, const std::string& dateTimeText,
                                     TDrawSink& sink) {
  TPageState& s = PageState;
  s.DocumentTitle = title;
  s.DateTimeText = dateTimeText;
  // The bounds may be given in either order.
  s.RangeFirst = std::min(Options.PageMin(), Options.PageMax());
  s.RangeLast = std::max(Options.PageMin(), Options.PageMax());
  // The upper end at its maximum means the end of the document, however long it is.
  if (s.RangeLast == TPrintOptions::kPageMaxMax) s.RangeLast = std::numeric_limits<int>::max();
  Ended = false;
  s.LineNumber = 0;
  s.PageNumber = 0;
  AdvancePage(sink);
}

// True means the page is full and text remains, so the caller must call AdvancePage before the
// next piece. False means either that the page has room or that the document has ended.
bool TPageLayout::LayOutPiece(TDrawSink& sink) {
  TPageState& s = PageState;
  const TSheetGeometry& g = SheetGeometry;
  // Cutting a piece only ever sets this flag, so an old page break would otherwise end every
  // following page after one piece.
  Lines.PageBreakRequested = false;
  const std::string_view piece = NextLine();
  if (piece.empty() && Options.SkipBlankLine) {
    // A skipped blank piece takes no space; a form feed's page break still holds.
    if (!Lines.PageBreakRequested) return false;
  } else {
    if (PagePrinted()) {
      // Only source lines begun on printed pages are counted, so numbering starts at 1 on the
      // first printed page; continuation pieces get no number.
      if (Lines.FirstPiece) {
        ++s.LineNumber;
        if (Options.PrintLineNumber) {
          std::string number = std::to_string(s.LineNumber);
          const int x = s.NumberRight - Lines.TextWidth(number);
          sink.Draw(TextOp(TDrawKind::LineNumber, x, s.LineY, std::move(number)));
        }
      }
      if (!piece.empty()) {
        // PieceOp is refilled for each piece, so a sink that keeps operations has to copy them.
        PieceOp.X = s.LineX;
        PieceOp.Y = s.LineY;
        PieceOp.Text.assign(piece);
        sink.Draw(PieceOp);
      }
    }
    const int advance = LineAdvance();
    s.LineY += advance;
    // The next line must end above the bottom, not on it: with an advance of 100 and a bottom of
    // 1000, a LineY of 900 ends the page.
    const int textBottom = g.MarginTop + g.HeaderHeight + g.InsetTop + g.TextAreaHeight;
    if (!Lines.PageBreakRequested && s.LineY + advance < textBottom) return false;
  }
  // A document whose rest is blank (its last line filled the page, or only form feeds and empty
  // lines follow) ends on this page rather than spend a page on nothing.
  if (Lines.RestIsBlank()) {
    Ended = true;
    return false;
  }
  return true;
}

// Valid only while Lines still holds the text the mark was taken in; geometry and options are not
// restored.
void TPageLayout::ReturnTo(const TMark& mark) {
  PageState = mark.PageState;
  Lines.ReturnTo(mark.Lines);
  Ended = mark.Ended;
}

// Finishes the current page and opens the next, so the sink receives the next page's frame and
// header before this returns.
bool TPageLayout::LayOutPage(TDrawSink& sink) {
  while (Running())
    if (LayOutPiece(sink)) {
      AdvancePage(sink);
      break;
    }
  return Running();
}

// With several documents the page range is ignored and pages simply fill halves. With one, the
// range's end is tested only when a new sheet would be needed: for 3 to 4, page 3 goes left, 4
// right, and 5 ends the document; for 3 to 3, page 4 still fills the right half.
bool TPageLayout::AdvancePage(TDrawSink& sink) {
  TPageState& s = PageState;
  const TSheetGeometry& g = SheetGeometry;
  ++s.PageNumber;
  bool draw = true;
  const auto newSheet = [&] {
    sink.Draw(BoxOp(TDrawKind::NewSheet, 0, 0, 0, 0));
    ++s.SheetCount;
    s.OnRightHalf = false;
  };
  if (s.DocumentCount >= 2) {
    if (s.FirstPageOfJob) {
      s.FirstPageOfJob = false;
      s.OnRightHalf = false;
    } else if (!s.OnRightHalf) {
      s.OnRightHalf = true;
    } else {
      newSheet();
    }
  } else if (s.PageNumber < s.RangeFirst) {
    // Laid out, not printed: uses no paper.
    s.OnRightHalf = false;
    draw = false;
  } else if (s.PageNumber > s.RangeFirst) {
    if (!s.OnRightHalf) {
      s.OnRightHalf = true;
    } else if (s.PageNumber > s.RangeLast) {
      Ended = true;
      return false;
    } else {
      newSheet();
    }
  }
  if (draw) {
    s.JobHasPage = true;
    DrawFrameAndHeader(sink);
  }

  s.LineX = g.MarginLeft + g.InsetLeft + (s.OnRightHalf ? g.PageWidth + g.PageGap : 0);
  s.LineY = g.MarginTop + g.HeaderHeight + g.InsetTop;
  if (Options.PrintLineNumber) {
    s.GutterDigitsWidth = DecimalDigits(s.LineNumber + 100) * g.DigitWidth;
    s.GutterGap = 2 * g.DigitWidth;
    s.NumberRight = s.LineX + s.GutterDigitsWidth - g.InsetLeft / 2;
    s.LineX = s.NumberRight + s.GutterGap;
  } else {
    s.GutterDigitsWidth = s.GutterGap = 0;
  }
  return true;
}

void TPageLayout::DrawFrameAndHeader(TDrawSink& sink) {
  const TSheetGeometry& g = SheetGeometry;
  const TPageState& s = PageState;
  const int left = g.MarginLeft + (s.OnRightHalf ? g.PageWidth + g.PageGap : 0);
  const int right = left + g.PageWidth;
  const int top = g.MarginTop;
  const int bottom = g.MarginTop + g.HeaderHeight + g.FrameHeight;
  const bool header = g.HeaderHeight > 0;

  // Must precede the frames, since painting it sets their pen width.
  sink.Draw(BoxOp(TDrawKind::Page, left, top, right, bottom));
  if (Options.PrintFrameLine) {
    if (header) sink.Draw(BoxOp(TDrawKind::Frame, left, top, right, top + g.HeaderHeight));
    sink.Draw(BoxOp(TDrawKind::Frame, left, top + g.HeaderHeight, right, bottom));
  }
  if (!header) return;

  const int y = g.MarginTop + g.HeaderPadding;
  std::string title = ExtractFileNamePart(s.DocumentTitle);
  const int titleX = left + g.PageWidth / 2 - HeaderWidth(title, 2) / 2;
  sink.Draw(TextOp(TDrawKind::Header, titleX, y, std::move(title), 2));
  std::string label = "Page" + std::to_string(s.PageNumber);
  const int labelX = right - g.InsetRight - HeaderWidth(label, 1);
  sink.Draw(TextOp(TDrawKind::Header, labelX, y, std::move(label), 1));
  sink.Draw(TextOp(TDrawKind::Header, left + g.InsetLeft, y, s.DateTimeText, 1));
}

// Measures with the bold style and enlarged size that PaintOp applies, or centring and right
// alignment would be off. The font is a copy, leaving the widths cached in Lines valid.
int TPageLayout::HeaderWidth(const std::string& text, int sizeIncrease) const {
  TFont font = Lines.Font();
  font.Style |= fsBold;
  font.Size += sizeIncrease;
  return MeasureText(font, text);
}

int TPageLayout::LineAdvance() const {
  return std::abs(Lines.Font().Height()) + std::abs(Options.LineSpaceHeight());
}

// Must agree with AdvancePage on which pages are drawn. The upper bound needs no test because
// AdvancePage ends the document there.
bool TPageLayout::PagePrinted() const {
  return PageState.DocumentCount >= 2 || PageState.PageNumber >= PageState.RangeFirst;
}
