// The drawing surface of a PDF document: each TextOut becomes one text operator (glyphs by
// character codes of the document's fonts, with adjustments only where Qt's whole-pixel advance
// differs from the font's own and the line's character spacing does not cover it), rectangles
// become paths, and each page goes to the file's writer as soon as the next one starts. Qt resolves
// and measures the fonts (TQtTextMetrics: the same advances as on the screen surface); characters
// the print font lacks come from Qt's fallback font.
#pragma once

#include <QPageLayout>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/PdfFile.h"
#include "platform/QtCanvas.h"

class TPdfFont;

// Measures at any time; draws while a document is open. The document's first page is open from
// the start, as on a QPainter begun on a printer.
class TPdfCanvasDevice : public TQtTextMetrics {
 public:
  TPdfCanvasDevice();
  ~TPdfCanvasDevice() override;

  // Draws with the top-left corner of the character cells at (x, y).
  void TextOut(const TFont& font, int x, int y, std::string_view sjis) override;
  // Outline with the pen's width, inside painted white.
  void Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) override;

  // Starts a document in the empty file open for writing as `fd` (which stays the caller's) with
  // the document information title `title` (UTF-8). Pages have `layout`'s full size; coordinates
  // are device pixels at `dpi` from the top-left corner of its printable area. Raises EPrinter when
  // the file cannot be written.
  void BeginDocument(int fd, const std::string& title, const QPageLayout& layout, int dpi);
  // Writes the open page to the file and opens the next; raises EPrinter when writing fails.
  void NewPage();
  // Writes the open page, the fonts and the document's tables, and flushes them to the file;
  // raises EPrinter when writing fails. The document is closed either way.
  void EndDocument();
  // Closes the document without finishing it; never raises.
  void CloseDocument();
  bool InDocument() const { return Doc != nullptr; }
  // Where the documents begun from now on are compressed and written (TPdfFile::DefaultWriting
  // unless told).
  void SetWriting(TPdfWriting writing) { Writing = writing; }

 private:
  struct TDocument;
  struct TFace;
  struct TFaceGlyph;

  TDocument& CheckedDocument();
  TFace& Face(TFontCache& cache);
  TPdfFont& Embedded(const QRawFont& raw);
  void Prepare(TFace& face, TFontCache& cache, unsigned code, TFaceGlyph& glyph);
  void SelectFace(const TFace& face);
  // Starts the text line at (x, baseline), in a text object.
  void MoveText(int x, int baseline);
  void EndText();
  // Sets the character spacing to `spacing` (a glyph adjustment times the font size).
  void SetSpacing(long long spacing);
  // Draws a character the print font lacks (or any character of a font that cannot be embedded)
  // as Qt's font fallback does, in the cell whose baseline starts at (x, baseline).
  void DrawFallback(TFace& face, unsigned code, int x, int baseline);
  std::string FallbackContent(TFace& face, unsigned code);
  void WritePage();

  TPdfWriting Writing = TPdfFile::DefaultWriting();
  std::unique_ptr<TDocument> Doc;
  std::vector<std::unique_ptr<TFace>> Faces;
  TFace* LastFace = nullptr;
  std::unique_ptr<char[]> Run;  // a TextOut's glyphs as they are put together
  std::size_t RunRoom = 0;
};
