/*
 * Drives the shared page layout on the program-wide printer object, turning each draw operation
 * into a page change or into painting on the canvas. A caller brackets its work with BeginRequest
 * and EndRequest, opens a job with BeginJob and then prints the documents of that job one by one.
 * Two flags, one for the request and one for the document, refuse re-entry, because the message
 * pump run between pieces may start handlers that call the engine again.
 */
#include "engine/UPrint.h"

#include <utility>

#include "engine/UTimeString.h"
#include "platform/Forms.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"

namespace {

// Sets a flag for the life of a scope, also when it is left by an exception.
class TFlagScope {
 public:
  // The flag must be false on entry: the destructor clears it instead of restoring an earlier
  // value, so a nested scope on the same flag would end the outer one early.
  explicit TFlagScope(bool& flag) : Flag(flag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& Flag;
};

constexpr std::string_view kBusy = "印刷中";

constexpr int kPortrait = 0;
constexpr int kLandscape = 1;

int PrinterTextWidth(const TFont& font, std::string_view sjis) {
  return KwPrinter->Canvas().GetDevice()->TextWidth(font, sjis);
}

// Draws on the open job: a new sheet is the printer's next page.
class TPrinterSink : public TDrawSink {
 public:
  void Draw(const TDrawOp& op) override {
    if (op.Kind == TDrawKind::NewSheet)
      KwPrinter->NewPage();
    else
      PaintOp(op, KwPrinter->Canvas());
  }
};

}  // namespace

TPrintEngine& PrintEngine() {
  static TPrintEngine engine;
  return engine;
}

void ApplyPrintOrientation() {
  TKwPrinter& printer = *KwPrinter;
  if (printer.GetSupportedSettings() & kOrientationSettable) {
    printer.SetOrientation(PrintOptions().poLandscape ? kLandscape : kPortrait);
    printer.ApplySettings();
  }
}

TFont PrintFontOnPrinter() {
  const TPrintOptions& options = PrintOptions();
  // Starting from the canvas's font keeps its remaining attributes; only size, name and pitch come
  // from the options.
  TFont font = KwPrinter->Canvas().Font;
  font.Size = options.FontSize;
  font.Name = options.FontName;
  font.Pitch = options.FontPitch;
  return font;
}

TPrintEngine::TPrintEngine() : Layout(PrintOptions(), PrinterTextWidth) {}

void TPrintEngine::BeginRequest(int documentCount) {
  if (InRequest) throw EPrinter(std::string(kBusy));
  InRequest = true;
  Layout.BeginRequest(documentCount);
}

void TPrintEngine::EndRequest() {
  InRequest = false;
}

void TPrintEngine::ComputeGeometry() {
  // Refused while PrintDocument runs, since new geometry would move the page under pieces already
  // being placed.
  if (InDocument) throw EPrinter(std::string(kBusy));
  int width = 0, height = 0;
  KwPrinter->GetPageSize(width, height);
  const TFont font = KwPrinter->Canvas().Font;
  Layout.SheetGeometry = ::ComputeGeometry(width, height, font, PrintOptions(), PrinterTextWidth);
  // A new job may print on another printer: its characters are measured afresh.
  Layout.Lines.SetFont(font);
}

void TPrintEngine::CheckGeometry() const {
  ::CheckGeometry(Layout.SheetGeometry, Layout.Lines.Font());
}

void TPrintEngine::BeginJob(const std::string& title) {
  // The paper is turned before the job opens, so that ComputeGeometry reads the page size of the
  // turned sheet. CheckGeometry may raise with the job already open, and closing it is then up to
  // the caller.
  ApplyPrintOrientation();
  KwPrinter->BeginDoc(title);
  // After BeginDoc, so that the point size is converted at the printer's resolution.
  KwPrinter->Canvas().Font = PrintFontOnPrinter();
  ComputeGeometry();
  CheckGeometry();
  Layout.BeginJob();
}

void TPrintEngine::PrintDocument(const std::string& title, std::string text) {
  if (InDocument) throw EPrinter(std::string(kBusy));
  TFlagScope printing(InDocument);
  TPrinterSink printer;
  Layout.BeginDocument(title, MakeDateTimeText(), std::move(text), printer);
  while (Layout.Running()) {
    Application().ProcessMessages();
    if (!Layout.LayOutPiece(printer)) continue;
    Application().ProcessMessages();
    // An exception raised here leaves before AdvancePage, so the next page is not begun, and the
    // flag scope still clears InDocument.
    if (OnPageBoundary) OnPageBoundary();
    Layout.AdvancePage(printer);
  }
}
