// Sheet geometry: where frames, header texts, line numbers and text lines go on a sheet of two
// logical pages, from the printable area, the print font and the options. Plain values: nothing
// here asks a printer or draws.
#pragma once

#include <functional>
#include <string_view>

#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "settings/PrintOptions.h"

// Width in device pixels of a Shift_JIS text in a font, as a printer's canvas, a screen or fixed
// test metrics measure it. Widths must be additive over characters.
using TTextWidthFunction = std::function<int(const TFont& font, std::string_view sjis)>;

// The positions and sizes of one print job, in device pixels. Fixed from job set-up to job end.
struct TSheetGeometry {
  int SheetWidth = 0;
  int SheetHeight = 0;
  int MarginTop = 0;
  int MarginBottom = 0;
  int MarginLeft = 0;
  int MarginRight = 0;
  int PageGap = 0;
  int HeaderPadding = 0;
  int HeaderHeight = 0;
  int FrameHeight = 0;
  int PageWidth = 0;
  int InsetTop = 0;
  int InsetLeft = 0;
  int InsetBottom = 0;
  int InsetRight = 0;
  int TextAreaWidth = 0;
  int TextAreaHeight = 0;
  int DigitWidth = 0;
};

// The print font or the margin leaves no room for text on the paper.
class EPrintLayoutError : public Exception {
 public:
  using Exception::Exception;
};

// The geometry of a job on a printable area of `sheetWidth` x `sheetHeight` pixels, in the print
// font `font`, with the options Offset and PrintHeader of `options`.
TSheetGeometry ComputeGeometry(int sheetWidth, int sheetHeight, const TFont& font,
                               const TPrintOptions& options, const TTextWidthFunction& textWidth);

// Raises EPrintLayoutError when `geometry` leaves no room for a line of `font`.
void CheckGeometry(const TSheetGeometry& geometry, const TFont& font);
