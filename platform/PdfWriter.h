// PDF output of text pages, written by us rather than by Qt's PDF engine, which spends most of a
// long job compressing one positioning operator per glyph. Qt still resolves and measures the fonts
// (TQtTextMetrics: the same whole-pixel advances as on the screen surface) and supplies their raw
// tables; this writer puts each TextOut into one text operator, embeds the fonts as Type0 CID fonts
// (TrueType or CFF outlines, subset by HarfBuzz) with a ToUnicode map, and writes every page to the
// file as soon as the next one starts.
#pragma once

#include <QPageLayout>
#include <memory>
#include <string>

#include "platform/QtCanvas.h"
#include "platform/Spooler.h"

// Draws text pages into a PDF file. Measures at any time; draws while a document is open. The
// document's first page is open from the start, as on a QPainter begun on a printer.
class TPdfCanvasDevice : public TQtTextMetrics {
 public:
  TPdfCanvasDevice();
  ~TPdfCanvasDevice() override;

  // Draws with the top-left corner of the character cells at (x, y).
  void TextOut(const TFont& font, int x, int y, std::string_view sjis) override;
  // Outline with the pen's width, inside painted white.
  void Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) override;

  // Starts a document in the file at `path` (truncated) with the document information title
  // `title` (UTF-8). Pages have `layout`'s full size; coordinates are device pixels at `dpi` from
  // the top-left corner of its printable area. Raises EPrinter when the file cannot be written.
  void BeginDocument(const std::string& path, const std::string& title, const QPageLayout& layout,
                     int dpi);
  // Writes the open page to the file and opens the next; raises EPrinter when writing fails.
  void NewPage();
  // Writes the open page, the fonts and the document's tables, and closes the file; raises
  // EPrinter when writing fails (the file is closed either way).
  void EndDocument();
  // Closes the file without finishing it; never raises.
  void CloseDocument();
  bool InDocument() const { return Doc != nullptr; }

 private:
  struct TDocument;
  struct TFace;
  struct TFaceGlyph;
  class TEmbeddedFont;

  TDocument& CheckedDocument();
  TFace& Face(TFontCache& cache);
  TEmbeddedFont& Embedded(const QRawFont& raw);
  void Prepare(TFace& face, TFontCache& cache, unsigned code, TFaceGlyph& glyph);
  void SelectFace(const TFace& face);
  // Draws a character the print font lacks (or any character of a font that cannot be
  // embedded) as Qt's font fallback does, in the cell whose baseline starts at (x, baseline).
  void DrawFallback(TFace& face, unsigned code, int x, int baseline);
  std::string FallbackContent(TFace& face, unsigned code);
  void WritePage();

  std::unique_ptr<TDocument> Doc;
  std::vector<std::unique_ptr<TFace>> Faces;
  TFace* LastFace = nullptr;
};

// A device context that writes a job into a PDF file. Measures at any time; draws between StartDoc
// and EndDoc. The backend says where the file is written and what happens to it.
class TPdfPrintDevice : public TPrintDevice {
 public:
  // `layout`'s margins bound the printable area; coordinates are device pixels at `dpi`.
  TPdfPrintDevice(const QPageLayout& layout, int dpi);
  // Backends end with AbortDoc in their own destructors, where Discard still reaches them.
  ~TPdfPrintDevice() override;

  int GetDeviceCaps(int index) override;
  TCanvasDevice& Surface() override { return Canvas; }
  void StartDoc(const std::string& title) override;
  void StartPage() override;
  void EndPage() override {}
  void EndDoc() override;
  void AbortDoc() override;

 protected:
  // The file the job `title` (UTF-8) is written to; raises EPrinter when there can be none.
  virtual std::string OpenOutput(const std::string& title) = 0;
  // Hands the finished file on; raises EPrinter when that fails.
  virtual void Deliver(const std::string& path, const std::string& title) = 0;
  // Drops the file of a job that was not finished; never raises.
  virtual void Discard(const std::string& path) = 0;

 private:
  QPageLayout Layout;
  int Dpi;
  TPdfCanvasDevice Canvas;
  std::string Path, Title;
  int Pages = 0;
};
