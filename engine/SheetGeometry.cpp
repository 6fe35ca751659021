#include "engine/SheetGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kHeaderPadding = 20;
// Text keeps this far from the left and right edges of its logical page...
constexpr int kInsetSide = 50;
// ...and from the top and bottom of the body frame.
constexpr int kInsetEnd = 30;

}  // namespace

TSheetGeometry ComputeGeometry(int sheetWidth, int sheetHeight, const TFont& font,
                               const TPrintOptions& options, const TTextWidthFunction& textWidth) {
  TSheetGeometry g;
  g.SheetWidth = sheetWidth;
  g.SheetHeight = sheetHeight;
  const int offset = options.Offset();
  g.MarginTop = g.MarginBottom = offset;
  g.MarginLeft = g.MarginRight = offset * 5 / 4;
  g.PageGap = offset + 20;
  if (options.PrintHeader) {
    g.HeaderPadding = kHeaderPadding;
    g.HeaderHeight = std::abs(font.Height()) + 2 * g.HeaderPadding;
  }
  g.FrameHeight = g.SheetHeight - g.MarginBottom - g.MarginTop - g.HeaderHeight;
  g.PageWidth = (g.SheetWidth - g.MarginLeft - g.MarginRight - g.PageGap) / 2;
  g.InsetLeft = g.InsetRight = kInsetSide;
  g.InsetTop = g.InsetBottom = kInsetEnd;
  g.TextAreaWidth = g.PageWidth - g.InsetLeft - g.InsetRight;
  g.TextAreaHeight = g.FrameHeight - g.InsetTop - g.InsetBottom;
  for (char digit = '0'; digit <= '9'; ++digit)
    g.DigitWidth = std::max(g.DigitWidth, textWidth(font, std::string_view(&digit, 1)));
  return g;
}

void CheckGeometry(const TSheetGeometry& geometry, const TFont& font) {
  // Not even one line of the print font fits on the page.
  if (geometry.TextAreaWidth <= 0 || geometry.TextAreaHeight < std::abs(font.Height()))
    throw EPrintLayoutError("印刷フォントまたは余白が用紙に対して大きすぎるため、印刷できません");
}
