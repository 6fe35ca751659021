// The print layout engine: sheet geometry, line formation, page sequencing with header and frame,
// and the document flow. Everything is drawn through the printer object KwPrinter, two logical
// pages to a sheet; its canvas is asked for anew at every use, as the printer object may replace
// it while messages are processed. One engine serves one print request at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Graphics.h"
#include "platform/SysUtils.h"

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

// The running state of one print request.
struct TPageState {
  int DocumentCount = 0;  // 2 or more: a multi-document request, the page range does not apply
  int SheetCount = 0;     // sheets finished by NewPage; jobs add the printed one EndDoc finishes
  bool FirstPageOfJob = true;
  bool JobHasPage = false;  // a logical page of the current job has been printed
  bool OnRightHalf = false;
  int PageNumber = 0;
  int LineNumber = 0;
  int RangeFirst = 1;
  int RangeLast = 999;
  std::string DocumentTitle;  // Shift_JIS
  std::string DateTimeText;   // Shift_JIS
  int LineX = 0;
  int LineY = 0;
  int GutterDigitsWidth = 0;
  int GutterGap = 0;
  int NumberRight = 0;
};

// The print font or the margin leaves no room for text on the paper.
class EPrintLayoutError : public Exception {
 public:
  using Exception::Exception;
};

// Brings every line break into the form CR LF: a lone CR and a lone LF each become CR LF (so LF CR
// gives two breaks). A Shift_JIS lead byte is copied with the byte after it, which is never taken
// for a line break.
std::string NormalizeLineBreaks(std::string_view text);

// Widths of the characters of one font, measured once each. Widths on a canvas are additive, so
// the width of a text is the sum of the widths of its characters.
class TCharWidths {
 public:
  TCharWidths() { Clear(); }
  // Forgets every width.
  void Clear();
  // Widths of `font` from now on; a font other than the one cached so far clears the cache.
  void Use(const TFont& font);
  // Width of the one character (one byte, or a lead byte and its trail byte) at `c`.
  int Of(TCanvas& canvas, const char* c, std::size_t length);
  int OfByte(TCanvas& canvas, unsigned char b) {
    const int known = Single[b];
    return known >= 0 ? known : Measure(canvas, b);
  }

 private:
  int Measure(TCanvas& canvas, unsigned char b);

  TFont Font;
  bool HasFont = false;
  int Single[256];
  std::vector<int> Double;  // lead byte * 256 + trail byte; allocated at the first double-byte
};

class TPrintEngine {
 public:
  TPrintEngine() = default;
  TPrintEngine(const TPrintEngine&) = delete;
  TPrintEngine& operator=(const TPrintEngine&) = delete;

  TSheetGeometry SheetGeometry;
  TPageState PageState;

  // Set by NextLine: the piece begins its source line; a form feed ended the piece.
  bool FirstPiece = false;
  bool PageBreakRequested = false;

  // A print request runs from BeginRequest to EndRequest; a second one raises EPrinter("印刷中")
  // and leaves the running request's state untouched. Begins with no sheets and `documentCount`.
  void BeginRequest(int documentCount);
  void EndRequest();
  bool RequestRunning() const { return InRequest; }

  // Fills SheetGeometry from the printable area, the options Offset and PrintHeader and the font
  // on the printer's canvas. Called at job set-up, after the print font has been set.
  void ComputeGeometry();
  // Raises EPrintLayoutError when the geometry leaves no room for a line of the print font.
  void CheckGeometry() const;

  // Line formation over a document's text: StartText normalises it, NextLine cuts the next piece
  // that fits the available width, until HasText is false.
  void StartText(std::string_view text);
  bool HasText() const { return RestPos < Text.size() || LinePos < LineEnd || PendingLine; }
  std::string NextLine();
  // Width a piece may fill: the text area less the line-number gutter of the current page.
  int AvailableWidth() const {
    return SheetGeometry.TextAreaWidth - PageState.GutterDigitsWidth - PageState.GutterGap;
  }

  // Moves to the next logical page; false when the page range is exhausted.
  bool AdvancePage();
  // Frames and header of the current logical page.
  void DrawFrameAndHeader();

  // Prints one document of the open job.
  void PrintDocument(const std::string& title, const std::string& text);
  // Called at the message pump between two pages of a document, before the next page begins; it
  // may raise to end the request there.
  std::function<void()> OnPageBoundary;
  // How far the document has come: bytes of its text (line breaks made CR LF) laid out, and in all.
  std::size_t TextDone() const { return LinePos; }
  std::size_t TextSize() const { return Text.size(); }

 private:
  void TakeSourceLine();
  int LineAdvance() const;
  bool PagePrinted() const;

  TCharWidths Widths;
  bool InRequest = false;
  bool InDocument = false;

  // The normalised text; the unread text (RestText) starts at RestPos, the unprinted part of the
  // current source line (LineRest) is [LinePos, LineEnd). After a form feed that part is a source
  // line of its own, still to be begun (PendingLine).
  std::string Text;
  std::size_t RestPos = 0;
  std::size_t LinePos = 0;
  std::size_t LineEnd = 0;
  bool PendingLine = false;
  // One past the last byte of Text that prints as more than blank space; a page is begun only
  // while the text still unread (from LinePos on) reaches it.
  std::size_t DrawableEnd = 0;
};

// The program's one engine.
TPrintEngine& PrintEngine();
