// What the Qt-based spoolers share: paper lists with DMPAPER numbers and the device-mode block they
// exchange (the published head with the page-size key in the private part). Their jobs are written
// by TPdfPrintDevice (platform/PdfPrintDevice.h).
#pragma once

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <cstdint>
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
