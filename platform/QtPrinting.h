// What the Qt-based spoolers share: paper lists with DMPAPER numbers and the device-mode block they
// exchange (the published head with the page-size key in the private part). Their jobs are written
// by TPdfPrintDevice (platform/PdfPrintDevice.h).
#pragma once

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/DevMode.h"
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

// A printer's papers in its order with their DMPAPER numbers: QPageSize::windowsId for the first
// paper of each standard number, else (no standard number, or a variant such as a borderless one
// of a standard paper already listed) numbers from 256 upward in list order, stable while the
// printer's list is. No two papers share a number.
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

// A spooler whose printers are described by capability records: the device-mode and paper-list
// calls are answered from the printer's record. DefaultDevMode, DocumentProperties and a
// DeviceCapabilities query for the count (no output) read the record afresh, so that a printer
// that changed is seen; a query that fills an output answers from the record its count came from,
// so that count and contents agree and a paper list costs one reading.
class TCapsSpooler : public TSpooler {
 public:
  // Raises EPrinter when the printer is gone.
  THGlobal DefaultDevMode(const std::string& device) override;
  // -1 when the printer is gone or the block is not of this kind.
  int DocumentProperties(TPrinterHandle& printer, const std::string& device,
                         unsigned char* devMode) override;
  // -1 when the printer is gone or for capabilities other than DC_PAPERS and DC_PAPERNAMES.
  int DeviceCapabilities(const std::string& device, const std::string& port, int capability,
                         void* output, const unsigned char* devMode) override;

 protected:
  // What `device` offers now, asked of the printing service; raises EPrinter when it is gone.
  virtual TPrinterCaps ReadCaps(const std::string& device) = 0;

 private:
  // `device`'s record read afresh and kept for the fills that follow.
  const TPrinterCaps& FreshCaps(const std::string& device);

  std::map<std::string, TPrinterCaps> Kept;
};
