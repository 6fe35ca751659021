// Page sequencing and the document flow as plain layout: a document's text becomes a stream of
// draw operations (new sheet, logical page, frame, header text, line number, text piece), page by
// page, on two logical pages to a sheet. Nothing here asks a printer or draws: a sink takes the
// operations, to paint them on a printer's canvas or a screen, or to keep them.
#pragma once

#include <string>
#include <string_view>

#include "engine/LineFormation.h"
#include "engine/SheetGeometry.h"
#include "platform/Graphics.h"
#include "settings/PrintOptions.h"

// The running state of one print request.
struct TPageState {
  int DocumentCount = 0;  // 2 or more: a multi-document request, the page range does not apply
  int SheetCount = 0;     // sheets finished by a new sheet; jobs add the one their end finishes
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

enum class TDrawKind {
  NewSheet,    // finish the sheet and begin the next
  Page,        // a printed logical page begins; its box is (X, Y)-(X2, Y2)
  Frame,       // a rectangle (X, Y)-(X2, Y2), outlined 4 pixels wide
  Header,      // Text at (X, Y), bold, SizeIncrease points larger than the print font
  LineNumber,  // Text at (X, Y) in the print font
  Text,        // a piece of text at (X, Y) in the print font
};

struct TDrawOp {
  TDrawKind Kind;
  int X = 0, Y = 0;
  int X2 = 0, Y2 = 0;
  int SizeIncrease = 0;
  std::string Text;  // Shift_JIS

  bool operator==(const TDrawOp&) const = default;
};

// Where the layout hands its draw operations, in drawing order.
class TDrawSink {
 public:
  virtual ~TDrawSink() = default;
  virtual void Draw(const TDrawOp& op) = 0;
};

// Paints `op` on `canvas`, which holds the print font. A new sheet is the device's business and
// paints nothing.
void PaintOp(const TDrawOp& op, TCanvas& canvas);

// The layout of a print request: its jobs, their documents and pages. Reads the options each time
// it needs one, so that a change takes effect at its next use.
class TPageLayout {
 public:
  TPageLayout(const TPrintOptions& options, TTextWidthFunction textWidth);

  TSheetGeometry SheetGeometry;
  TPageState PageState;
  // Line formation of the current document.
  TLineFormer Lines;

  // A request of `documentCount` documents begins, with no sheets finished.
  void BeginRequest(int documentCount);
  // A job begins, on SheetGeometry and in the font of Lines: its first page goes on the left half
  // of its first sheet.
  void BeginJob();

  // A document begins: its title and date and time text for the headers, its page range, its text,
  // and its first page placed.
  void BeginDocument(const std::string& title, const std::string& dateTimeText,
                     std::string_view text, TDrawSink& sink);
  // The same, taking over `text` without a copy.
  void BeginDocument(const std::string& title, const std::string& dateTimeText, std::string&& text,
                     TDrawSink& sink);
  // Until the document has ended (text used up, page range exhausted or only blank text left).
  bool Running() const { return !Ended && Lines.HasText(); }
  // Lays out the next piece; true when the page is done and the next one is due (AdvancePage).
  bool LayOutPiece(TDrawSink& sink);
  // Lays out the rest of the page and places the next one; false once the document has ended.
  bool LayOutPage(TDrawSink& sink);

  // The next piece of the document, cut to the width left on the current page; valid until the
  // next piece.
  std::string_view NextLine() { return Lines.NextPiece(AvailableWidth()); }
  // Width a piece may fill: the text area less the line-number gutter of the current page.
  int AvailableWidth() const {
    return SheetGeometry.TextAreaWidth - PageState.GutterDigitsWidth - PageState.GutterGap;
  }
  // Moves to the next logical page; false, and the document ends, when the page range is
  // exhausted.
  bool AdvancePage(TDrawSink& sink);
  // Frames and header of the current logical page.
  void DrawFrameAndHeader(TDrawSink& sink);

  // The state of a request's layout between two steps, without the document's text: coming back
  // to it in the same document lays out the same operations again.
  struct TMark {
    TPageState PageState;
    TLineFormer::TPlace Lines;
    bool Ended = false;
  };
  TMark Mark() const { return {PageState, Lines.Place(), Ended}; }
  void ReturnTo(const TMark& mark);

 private:
  // Begins a document whose text Lines has taken.
  void BeginTakenDocument(const std::string& title, const std::string& dateTimeText,
                          TDrawSink& sink);
  int LineAdvance() const;
  bool PagePrinted() const;
  int HeaderWidth(const std::string& text, int sizeIncrease) const;

  const TPrintOptions& Options;
  TTextWidthFunction MeasureText;
  bool Ended = false;
  // The operation that draws a piece, kept so that its text reuses its room from piece to piece.
  TDrawOp PieceOp{TDrawKind::Text, 0, 0, 0, 0, 0, {}};
};
