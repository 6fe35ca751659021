/*
 * Keeps one printer selected with its device mode and runs print jobs and measuring through a
 * device context opened on demand. Every change of selection ends in Select, which drops the open
 * context, so the next Handle opens one with the new settings. Drawing and capability queries
 * reach the device through Handle, whether or not a job is open. CheckPrinting guards the order of
 * calls: no selecting during a job, and BeginDoc before NewPage, EndDoc or Abort.
 */
#include "printer/Printers.h"

#include <algorithm>

#include "platform/SysUtils.h"

namespace {
std::unique_ptr<TPrinter> GlobalPrinter;
}

TPrinter& Printer() {
  if (!GlobalPrinter) GlobalPrinter = std::make_unique<TPrinter>();
  return *GlobalPrinter;
}

std::unique_ptr<TPrinter> SetPrinterObject(std::unique_ptr<TPrinter> printer) {
  std::swap(GlobalPrinter, printer);
  return printer;
}

TPrinter::TPrinter() {
  for (const TPrinterInfo& info : Spooler().EnumPrinters()) Names.push_back(info.Name);
}

TPrinter::~TPrinter() {
  if (!IsPrinting) return;
  try {
    DC->EndPage();
    DC->EndDoc();
  } catch (const Exception&) {
    // The job ends either way; there is no one left to tell.
  }
}

void TPrinter::CheckPrinting(bool printing) const {
  if (IsPrinting == printing) return;
  if (IsPrinting) throw EPrinter("印刷中");
  throw EPrinter("プリンターは印刷していません");
}

void TPrinter::DropHandle() {
  DC.reset();
}

void TPrinter::Select(int index, std::string driver, std::string port, THGlobal devMode) {
  // Comes before any member changes: if the printer is gone and this raises, the former selection
  // stays whole.
  if (!devMode) devMode = Spooler().DefaultDevMode(Names[index]);
  DropHandle();
  Index = index;
  Device = Names[index];
  Driver = std::move(driver);
  Port = std::move(port);
  DevMode = std::move(devMode);
}

int TPrinter::PrinterIndex() {
  // With no printer at all there is nothing to select.
  if (Index == -1 && !Names.empty()) SetPrinterIndex(-1);
  return Index;
}

void TPrinter::SetPrinterIndex(int index) {
  CheckPrinting(false);
  if (index == -1) {
    const std::string name = Spooler().DefaultPrinterName();
    const auto found = std::find(Names.begin(), Names.end(), name);
    if (name.empty() || found == Names.end())
      throw EPrinter("デフォルトのプリンターが選択されていません");
    index = static_cast<int>(found - Names.begin());
  } else if (index < 0 || index >= static_cast<int>(Names.size())) {
    throw EPrinter("プリンターの番号が範囲外です");
  }
  // -1 has become a real position by now; with three printers, 0 to 2 get here and 3 raises.
  std::string driver, port;
  Spooler().GetDriverAndPort(Names[index], driver, port);
  Select(index, driver, port, nullptr);
}

void TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port,
                          THGlobal& devMode) {
  // Called for its side effect: it selects the default printer if none is selected yet.
  PrinterIndex();
  device = Device;
  driver = Driver;
  port = Port;
  devMode = DevMode;
}

void TPrinter::SetPrinter(const std::string& device, const std::string& driver,
                          const std::string& port, THGlobal devMode) {
  CheckPrinting(false);
  const auto found = std::find(Names.begin(), Names.end(), device);
  if (found == Names.end()) throw EPrinter("選択されたプリンターは無効です: " + device);
  Select(static_cast<int>(found - Names.begin()), driver, port, std::move(devMode));
}

TPrintDevice& TPrinter::Handle() {
  if (!DC) {
    PrinterIndex();
    DC = Spooler().CreateDC(Device, DevMode);
    // The canvas font takes the device's vertical resolution, so it must be set again for each new
    // context.
    FCanvas.Font.PixelsPerInch = DC->Metrics().DpiY;
  }
  return *DC;
}

int TPrinter::GetDeviceCaps(int index) {
  const TDeviceMetrics metrics = Handle().Metrics();
  switch (index) {
    case HORZRES:
      return metrics.Width;
    case VERTRES:
      return metrics.Height;
    case LOGPIXELSX:
      return metrics.DpiX;
    case LOGPIXELSY:
      return metrics.DpiY;
    default:
      return 0;
  }
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  // A context opened earlier for measuring is not reused; the job starts on a fresh one.
  DropHandle();
  TPrintDevice& dc = Handle();
  try {
    dc.StartDoc(Title);
    dc.StartPage();
  } catch (...) {
    DropHandle();
    throw;
  }
  // Set after the first page has started, so a failed start leaves the object out of a job and
  // BeginDoc can be called again.
  IsPrinting = true;
  Page = 1;
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  DC->EndPage();
  DC->StartPage();
  ++Page;
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  // Cleared before the device calls, so the job counts as over even when one of them raises; the
  // handler then aborts it and passes the error on.
  IsPrinting = false;
  try {
    DC->EndPage();
    DC->EndDoc();
  } catch (...) {
    DC->AbortDoc();
    DropHandle();
    throw;
  }
  DropHandle();
}

void TPrinter::Abort() {
  CheckPrinting(true);
  IsPrinting = false;
  DC->AbortDoc();
  DropHandle();
}

int TPrinter::TDeviceProxy::TextWidth(const TFont& font, std::string_view sjis) {
  // Outside a job this opens a context for the selected printer, so text can be measured before
  // BeginDoc.
  return Owner.Handle().Surface().TextWidth(font, sjis);
}

void TPrinter::TDeviceProxy::TextOut(const TFont& font, int x, int y, std::string_view sjis) {
  Owner.Handle().Surface().TextOut(font, x, y, sjis);
}

void TPrinter::TDeviceProxy::Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) {
  Owner.Handle().Surface().Rectangle(pen, x1, y1, x2, y2);
}
