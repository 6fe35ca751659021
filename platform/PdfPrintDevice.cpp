#include "platform/PdfPrintDevice.h"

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
  const int fd = Output->Open(Title);
  Open = true;
  try {
    Canvas.BeginDocument(fd, Title, Layout, Dpi);
  } catch (const EPrinter& e) {
    Open = false;
    Output->Discard();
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
    Open = false;
    Output->Discard();
    throw EPrinter("The print job \"" + Title + "\" could not be written: " + e.Message);
  }
  Open = false;
  Output->Deliver(Title);
}

void TPdfPrintDevice::AbortDoc() {
  Canvas.CloseDocument();
  if (Open) {
    Open = false;
    Output->Discard();
  }
}
