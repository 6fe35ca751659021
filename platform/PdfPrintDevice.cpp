/*
 * Runs one print job at a time, writing it as a PDF. StartDoc gets a descriptor from the output
 * and starts the canvas on it, StartPage turns the pages, and EndDoc finishes the file and
 * delivers it. AbortDoc, or an EPrinter from the canvas at the start or end, discards it instead.
 * File is set to -1 as the descriptor is given up, so it is not closed twice.
 */
#include "platform/PdfPrintDevice.h"

#include <unistd.h>

#include <utility>

#include "platform/Encoding.h"
#include "platform/SysUtils.h"

TPdfPrintDevice::TPdfPrintDevice(const QPageLayout& layout, int dpi,
                                 std::unique_ptr<TPdfOutput> output)
    : Layout(layout), Dpi(dpi), Output(std::move(output)) {}

TPdfPrintDevice::~TPdfPrintDevice() {
  AbortDoc();
}

int TPdfPrintDevice::GetDeviceCaps(int index) {
  const QRect area = Layout.paintRectPixels(Dpi);
  switch (index) {
    case HORZRES:
      return area.width();
    case VERTRES:
      return area.height();
    case LOGPIXELSX:
    case LOGPIXELSY:
      return Dpi;
    default:
      return 0;
  }
}

void TPdfPrintDevice::StartDoc(const std::string& title) {
  if (Canvas.InDocument()) throw EPrinter("A print job is already open on this printer");
  Title = SjisToUtf8(title);
  File = Output->Open(Title);
  try {
    Canvas.BeginDocument(File, Title, Layout, Dpi);
  } catch (const EPrinter& e) {
    DiscardOutput();
    throw EPrinter("The print job \"" + Title + "\" could not be started: " + e.Message);
  }
  Pages = 0;
}

void TPdfPrintDevice::StartPage() {
  if (!Canvas.InDocument()) throw EPrinter("No print job is open");
  // The document begins with its first page open.
  if (Pages > 0) Canvas.NewPage();
  ++Pages;
}

void TPdfPrintDevice::EndDoc() {
  if (!Canvas.InDocument()) throw EPrinter("No print job is open");
  try {
    Canvas.EndDocument();
  } catch (const EPrinter& e) {
    DiscardOutput();
    throw EPrinter("The print job \"" + Title + "\" could not be written: " + e.Message);
  }
  // Cleared before delivery, so that a later AbortDoc or the destructor cannot discard a delivered
  // file.
  const int fd = std::exchange(File, -1);
  try {
    Output->Deliver(fd, Title);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

// The canvas closes first, since closing can still flush into the file about to be discarded.
void TPdfPrintDevice::AbortDoc() {
  Canvas.CloseDocument();
  DiscardOutput();
}

void TPdfPrintDevice::DiscardOutput() noexcept {
  if (File < 0) return;
  const int fd = std::exchange(File, -1);
  Output->Discard(fd);
  ::close(fd);
}
