/*
 * Joins the print engine to the screen: it gathers files, printer measurements and options into a
 * request, and replays a sheet's drawing operations into an image. PaintSheet needs the geometry
 * and font the sheet was laid out with, or the picture would not match the layout.
 */
#include "preview/SheetPreview.h"

#include <QPainter>
#include <cmath>
#include <utility>

#include "engine/UPrint.h"
#include "engine/UTimeString.h"
#include "jobs/SourceFile.h"
#include "platform/Encoding.h"
#include "platform/QtCanvas.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"

std::vector<TRequestDocument> LoadRequestDocuments(const std::vector<std::string>& paths) {
  std::vector<TRequestDocument> documents;
  for (const std::string& path : paths) {
    TRequestDocument document{Utf8ToSjis(SourceTitle(path)), {}};
    if (LoadSourceFile(path, document.Text)) documents.push_back(std::move(document));
  }
  return documents;
}

TRequestSetting PrinterRequestSetting(bool oneJobPerFile) {
  // The paper is turned before the page size is read, because orientation decides which side is
  // the width.
  ApplyPrintOrientation();
  TRequestSetting setting;
  // The page size first: it opens the printer's device, which sets the canvas's resolution.
  KwPrinter->GetPageSize(setting.SheetWidth, setting.SheetHeight);
  setting.Font = PrintFontOnPrinter();
  // Asked anew at every use, as the printer object may replace its canvas's device.
  setting.TextWidth = [](const TFont& font, std::string_view sjis) {
    return KwPrinter->Canvas().GetDevice()->TextWidth(font, sjis);
  };
  setting.DateTimeText = MakeDateTimeText();
  setting.OneJobPerFile = oneJobPerFile;
  return setting;
}

std::unique_ptr<TRequestSheets> LayOutOnPrinter(std::vector<TRequestDocument> documents,
                                                bool oneJobPerFile) {
  return std::make_unique<TRequestSheets>(PrintOptions(), PrinterRequestSetting(oneJobPerFile),
                                          std::move(documents));
}

QImage PaintSheet(const TSheetOps& sheet, const TSheetGeometry& geometry, const TFont& font,
                  double scale) {
  // Rounded to whole pixels, so 4800 at 0.0911 gives 437. The minimum of 1 matters because an
  // image without width or height is null and cannot be painted on.
  const QSize size(std::max(1, static_cast<int>(std::lround(geometry.SheetWidth * scale))),
                   std::max(1, static_cast<int>(std::lround(geometry.SheetHeight * scale))));
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // The operations keep their printer coordinates and the painter does the scaling, so line breaks
  // and positions stay those of the printed sheet.
  painter.scale(scale, scale);
  TQtCanvasDevice device;
  device.SetPainter(&painter);
  TCanvas canvas(&device);
  canvas.Font = font;
  for (const TDrawOp& op : sheet) PaintOp(op, canvas);
  return image;
}
