// What the Qt-based spoolers share: paper lists with DMPAPER numbers, the device-mode block they
// exchange (the published head with the page-size key in the private part), and a print device
// that renders each job with Qt into a PDF file that the backend then hands on.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DevMode.h"
#include "platform/QtCanvas.h"
#include "platform/Spooler.h"

struct TPaper {
  std::int16_t Number;  // DMPAPER number
  std::string Name;     // UTF-8
  QPageSize Size;
};

// What a printer offers; its device-mode blocks are checked against this.
struct TPrinterCaps {
  std::vector<TPaper> Papers;  // in the printer's order; may be empty
  std::size_t DefaultPaper = 0;
  bool BothOrientations = false;
  std::int16_t DefaultOrientation = DMORIENT_PORTRAIT;
};

// The first DMPAPER number for papers that have no standard one.
inline constexpr std::int16_t kFirstPrinterPaperNumber = 256;

// A printer's papers in its order with their DMPAPER numbers: QPageSize::windowsId where there is
// one, else numbers from 256 upward in list order (stable while the printer's list is).
std::vector<TPaper> NumberPapers(const QList<QPageSize>& sizes);

// The default device-mode block of a printer.
THGlobal MakeDevMode(const TPrinterCaps& caps);
// Checks a block against the printer and corrects it in place: dmFields as the printer supports,
// an unknown paper or orientation becomes the printer's default. -1 for a block not of this kind.
int MergeDevMode(const TPrinterCaps& caps, unsigned char* devMode);
// DC_PAPERS / DC_PAPERNAMES answers; -1 for other capabilities.
int PaperCapabilities(const TPrinterCaps& caps, int capability, void* output);
// The paper a block selects (the default for a block that names none); null without papers.
const TPaper* SelectedPaper(const TPrinterCaps& caps, const THGlobal& devMode);
QPageLayout::Orientation SelectedOrientation(const THGlobal& devMode);

// A device context that renders a job with Qt into a PDF file. Measures at any time; draws between
// StartDoc and EndDoc. The backend says where the file is written and what happens to it.
class TQtPrintDevice : public TPrintDevice {
 public:
  // `layout`'s margins bound the printable area; coordinates are device pixels at `dpi`.
  TQtPrintDevice(const QPageLayout& layout, int dpi);
  // Backends end with AbortDoc in their own destructors, where Discard still reaches them.
  ~TQtPrintDevice() override;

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
  QPrinter Printer{QPrinter::HighResolution};
  QPainter Painter;
  TQtCanvasDevice Canvas;
  std::string Path, Title;
  int Pages = 0;
};
