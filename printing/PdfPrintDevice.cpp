/*
 * Draws one job at a time through Canvas into a descriptor that Output opened. StartDoc comes
 * first, then StartPage for each page, then EndDoc, which gives the finished file to Output. A
 * failed, aborted or abandoned job goes to Output's Discard instead.
 */
#include "printing/PdfPrintDevice.h"

#include <utility>

#include "platform/Encoding.h"
#include "platform/SysUtils.h"

TPdfPrintDevice::TPdfPrintDevice(const QPageLayout& layout, int dpi,
                                 std::unique_ptr<TPdfOutput> output)
    : Layout(layout), Dpi(dpi), Output(std::move(output)) {}

TPdfPrintDevice::~TPdfPrintDevice() {
  AbortDoc();
}

TDeviceMetrics TPdfPrintDevice::Metrics() {
  const QRect area = Layout.paintRectPixels(Dpi);
  return {area.width(), area.height(), Dpi, Dpi};
}

void TPdfPrintDevice::StartDoc(const std::string& title) {
  if (Canvas.InDocument()) throw EPrinter("このプリンターでは既に印刷ジョブが開始されています");
  Title = SjisToUtf8(title);
  File.Reset(Output->Open(Title));
  try {
    Canvas.BeginDocument(File.Get(), Title, Layout, Dpi);
  } catch (const EPrinter& e) {
    DiscardOutput();
    throw EPrinter("印刷ジョブ「" + Title + "」を開始できません: " + e.Message);
  }
  Pages = 0;
}

void TPdfPrintDevice::StartPage() {
  if (!Canvas.InDocument()) throw EPrinter("印刷ジョブが開始されていません");
  // The document begins with its first page open.
  if (Pages > 0) Canvas.NewPage();
  ++Pages;
}

void TPdfPrintDevice::EndDoc() {
  if (!Canvas.InDocument()) throw EPrinter("印刷ジョブが開始されていません");
  try {
    Canvas.EndDocument();
  } catch (const EPrinter& e) {
    DiscardOutput();
    throw EPrinter("印刷ジョブ「" + Title + "」を書き込めません: " + e.Message);
  }
  // Emptying File before the hand-over means that when Deliver throws, the local still closes the
  // descriptor and a later AbortDoc has nothing to discard.
  const TFileDescriptor fd = std::move(File);
  Output->Deliver(fd.Get(), Title);
}

void TPdfPrintDevice::AbortDoc() {
  // The canvas was given File's descriptor, so it must finish with it before DiscardOutput closes
  // it.
  Canvas.CloseDocument();
  DiscardOutput();
}

void TPdfPrintDevice::DiscardOutput() noexcept {
  if (!File) return;
  const TFileDescriptor fd = std::move(File);
  Output->Discard(fd.Get());
}
