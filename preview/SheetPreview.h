// Sheets of a print request as the current printer would print them, for showing on screen: the
// layout on the printer's page size, resolution and font metrics with the program's options, and
// a sheet painted into an image by the same drawing surface the printers use.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "engine/RequestSheets.h"

// The documents of the files at `paths` (raw bytes), titled and loaded as printing loads them; a
// file that cannot be loaded is left out (the user has been told).
std::vector<TRequestDocument> LoadRequestDocuments(const std::vector<std::string>& paths);

// What a request is laid out on: the current printer's page size, resolution and font metrics
// with the current options. Turns the printer's paper as the options say, as printing does.
TRequestSetting PrinterRequestSetting(bool oneJobPerFile);

// Lays out `documents` on the current printer with the current options, as a print request of
// those documents would (one job per document, or all in one). Turns the printer's paper as the
// options say, as printing does. Sheets are laid out as they are asked for. Raises
// EPrintLayoutError when the font or the margin leaves no room for text.
std::unique_ptr<TRequestSheets> LayOutOnPrinter(std::vector<TRequestDocument> documents,
                                                bool oneJobPerFile);

// Paints `sheet` on white at `scale` (image pixels per device pixel) in `font`, the print font.
// The image covers the printable area of `geometry`.
QImage PaintSheet(const TSheetOps& sheet, const TSheetGeometry& geometry, const TFont& font,
                  double scale);
