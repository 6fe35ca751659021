// What the options dialog shows of a sheet printed with the options its controls hold: a picture
// of the sheet and the numbers that tell how much fits, or why nothing does. The dialog only
// shows it; what lays the sheet out is installed by the program (see TconfigForm::SetPreview).
#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <string>

struct TOptionsPreview {
  QImage Sheet;         // null when Message says why there is no sheet
  std::string Message;  // UTF-8
  int LinesPerPage = 0;
  int CharactersPerLine = 0;  // half-width characters
  int Pages = 0;              // of the sample text
  int Sheets = 0;
};

// Lays out and paints a sheet with the options as they stand, fitted into `room` image pixels.
// Must not raise: a failure comes back as Message.
using TOptionsPreviewFunction = std::function<TOptionsPreview(QSize room)>;
