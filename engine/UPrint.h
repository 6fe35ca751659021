// The print engine on the printer object: the layout of engine/PageLayout.h drawn on KwPrinter,
// two logical pages to a sheet, with the options of the program and its message pump. The canvas
// is asked for anew at every use, as the printer object may replace it while messages are
// processed. One engine serves one print request at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/LineFormation.h"
#include "engine/PageLayout.h"
#include "engine/SheetGeometry.h"
#include "platform/Graphics.h"

class TPrintEngine {
 public:
  TPrintEngine();
  TPrintEngine(const TPrintEngine&) = delete;
  TPrintEngine& operator=(const TPrintEngine&) = delete;

  const TSheetGeometry& SheetGeometry() const { return Layout.SheetGeometry; }
  TPageState& PageState() { return Layout.PageState; }

  // A print request runs from BeginRequest to EndRequest; a second one raises EPrinter("印刷中")
  // and leaves the running request's state untouched. Begins with no sheets and `documentCount`.
  void BeginRequest(int documentCount);
  void EndRequest();
  bool RequestRunning() const { return InRequest; }

  // Opens a job named `title` (Shift_JIS) on the printer object and sets it up: the paper turned
  // as the options say, the print font on the printer's canvas, the geometry, checked, and the
  // job's first page on the left half of its first sheet. Raises EPrintLayoutError when the print
  // font or the margin leaves no room for text.
  void BeginJob(const std::string& title);
  // Fills SheetGeometry from the printable area, the options Offset and PrintHeader and the font
  // on the printer's canvas. Called at job set-up, after the print font has been set.
  void ComputeGeometry();
  // Raises EPrintLayoutError when the geometry leaves no room for a line of the print font.
  void CheckGeometry() const;

  // Prints one document of the open job; the engine keeps `text` while it lays it out.
  void PrintDocument(const std::string& title, std::string text);
  // Called at the message pump between two pages of a document, before the next page begins; it
  // may raise to end the request there.
  std::function<void()> OnPageBoundary;
  // How far the document has come: bytes of its text laid out, and in all.
  std::size_t TextDone() const { return Layout.Lines.TextDone(); }
  std::size_t TextSize() const { return Layout.Lines.TextSize(); }

 private:
  TPageLayout Layout;
  bool InRequest = false;
  bool InDocument = false;
};

// The program's one engine.
TPrintEngine& PrintEngine();

// Turns the paper as the options say, on a printer that can turn it (one that cannot keeps its
// own orientation).
void ApplyPrintOrientation();
// The print font of the options on the printer's canvas, at the printer's resolution.
TFont PrintFontOnPrinter();
