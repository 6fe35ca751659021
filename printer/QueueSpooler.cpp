/*
 * Answers the spooler's calls from the printing service and translates between its printer records
 * and device-mode blocks. A block is a TDevMode head followed by a TDevModeTail; MakeDevMode
 * builds one from a printer's capabilities, MergeDevMode corrects one in place, and SelectedSetup
 * turns one into the page set-up for a device context. The capabilities are read again on each
 * call, so a block made earlier is matched against the papers the printer has now.
 */
#include "printer/QueueSpooler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/SysUtils.h"

namespace {

// The private part of the block: which of the printer's papers is meant, by its page-size key
// (zero-padded), since two papers may share a number. Keys are short identifiers ("A4",
// "Custom.210x100mm", a driver's keyword), never a paper's display name.
struct TDevModeTail {
  // Holds at most 63 bytes of key, as SetTailKey leaves the last byte zero.
  char PageKey[64];
};

TDevModeTail ReadTail(const unsigned char* block) {
  TDevModeTail tail;
  // Copied bytewise, since the block is plain bytes with no promised alignment for the struct.
  std::memcpy(&tail, block + sizeof(TDevMode), sizeof tail);
  return tail;
}

void WriteTail(unsigned char* block, const TDevModeTail& tail) {
  std::memcpy(block + sizeof(TDevMode), &tail, sizeof tail);
}

std::string TailKey(const TDevModeTail& tail) {
  // The bounded length keeps the read inside the array even if a block from elsewhere has no
  // ending zero.
  return std::string(tail.PageKey, strnlen(tail.PageKey, sizeof tail.PageKey));
}

void SetTailKey(TDevModeTail& tail, const QPageSize& size) {
  // Clearing first removes the rest of a longer old key: "A4" written over "Letter" would
  // otherwise read "A4tter".
  std::memset(tail.PageKey, 0, sizeof tail.PageKey);
  const QByteArray key = size.key().toUtf8();
  std::memcpy(tail.PageKey, key.constData(),
              std::min<std::size_t>(key.size(), sizeof tail.PageKey - 1));
}

std::uint32_t Fields(const TPrinterCaps& caps) {
  std::uint32_t fields = 0;
  if (caps.BothOrientations) fields |= DM_ORIENTATION;
  if (!caps.Papers.empty()) fields |= DM_PAPERSIZE;
  return fields;
}

std::int16_t DefaultOrientation(const TPrinterCaps& caps) {
  return caps.DefaultLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

bool IsDevModeOfOurs(const unsigned char* block, std::size_t size) {
  // The size test must come first, because ReadDevMode reads a whole head from the block.
  if (block == nullptr || size < sizeof(TDevMode) + sizeof(TDevModeTail)) return false;
  const TDevMode head = ReadDevMode(block);
  return head.dmSize == sizeof(TDevMode) && head.dmDriverExtra == sizeof(TDevModeTail);
}

}  // namespace

THGlobal MakeDevMode(const TPrinterCaps& caps) {
  TDevMode head{};
  head.dmFields = Fields(caps);
  head.dmOrientation = DefaultOrientation(caps);
  TDevModeTail tail{};
  // A printer without a default paper gets paper number 0 and an empty key.
  if (const TPaper* paper = caps.Default()) {
    head.dmPaperSize = paper->Number;
    SetTailKey(tail, paper->Size);
  }
  std::vector<unsigned char> extra(sizeof tail);
  std::memcpy(extra.data(), &tail, sizeof tail);
  return MakeDevModeBlock(head, extra);
}

int MergeDevMode(const TPrinterCaps& caps, unsigned char* devMode) {
  // A bare pointer carries no length, so the expected size is passed and the test rests on the
  // head's own size fields. The caller must supply at least a readable head.
  if (!IsDevModeOfOurs(devMode, sizeof(TDevMode) + sizeof(TDevModeTail))) return -1;
  TDevMode head = ReadDevMode(devMode);
  TDevModeTail tail = ReadTail(devMode);
  head.dmFields = Fields(caps);
  const bool known =
      head.dmOrientation == DMORIENT_PORTRAIT || head.dmOrientation == DMORIENT_LANDSCAPE;
  // A printer with one orientation overrides the block: a landscape request to a portrait-only
  // printer comes back as portrait.
  if (!caps.BothOrientations || !known) head.dmOrientation = DefaultOrientation(caps);
  // With no papers listed, the block's paper number and key stay as they came.
  if (!caps.Papers.empty()) {
    const TPaper* paper = caps.Find(head.dmPaperSize, TailKey(tail));
    if (!paper) paper = caps.Default();
    head.dmPaperSize = paper->Number;
    // Number and key are written back together, so after a fallback to the default paper the tail
    // does not still name the old one.
    SetTailKey(tail, paper->Size);
  }
  WriteDevMode(devMode, head);
  WriteTail(devMode, tail);
  return 1;
}

TPageSetup SelectedSetup(const TPrinterCaps& caps, const THGlobal& devMode) {
  TPageSetup setup;
  const TPaper* paper = nullptr;
  if (IsDevModeOfOurs(GlobalLock(devMode), GlobalSize(devMode)))
    paper = caps.Find(ReadDevMode(devMode->data()).dmPaperSize, TailKey(ReadTail(devMode->data())));
  // Reached for a foreign block as well as for a paper the printer no longer has.
  if (!paper) paper = caps.Default();
  if (paper) setup.Paper = paper->Size;
  // Needs just the head, so a block with a different private part still decides the orientation,
  // though not the paper.
  setup.Landscape = GlobalSize(devMode) >= sizeof(TDevMode) &&
                    ReadDevMode(devMode->data()).dmOrientation == DMORIENT_LANDSCAPE;
  return setup;
}

TQueueSpooler::TQueueSpooler(std::unique_ptr<TPrintService> service) : Queues(std::move(service)) {}

std::vector<TPrinterInfo> TQueueSpooler::EnumPrinters() {
  std::vector<TPrinterInfo> printers;
  for (TQueue& queue : Queues->Queues())
    printers.push_back({std::move(queue.Name), queue.Hidden ? PRINTER_ATTRIBUTE_HIDDEN : 0});
  return printers;
}

std::string TQueueSpooler::DefaultPrinterName() {
  return Queues->DefaultQueue();
}

std::vector<std::string> TQueueSpooler::EnumPorts() {
  return Queues->Ports();
}

void TQueueSpooler::GetDriverAndPort(const std::string& device, std::string& driver,
                                     std::string& port) {
  TQueueDriver found = Queues->Driver(device);
  driver = std::move(found.Driver);
  port = std::move(found.Port);
}

THGlobal TQueueSpooler::DefaultDevMode(const std::string& device) {
  return MakeDevMode(Queues->Caps(device));
}

std::unique_ptr<TPrinterHandle> TQueueSpooler::OpenPrinter(const std::string& device) {
  if (!Queues->Exists(device)) return nullptr;
  // The handle holds no state; it merely shows that the queue existed at this moment.
  return std::make_unique<TPrinterHandle>();
}

int TQueueSpooler::DocumentProperties(TPrinterHandle&, const std::string& device,
                                      unsigned char* devMode) {
  try {
    return MergeDevMode(Queues->Caps(device), devMode);
  } catch (const EPrinter&) {
    // The interface reports failure as a negative number, so a vanished printer gives the same -1
    // as a block of the wrong kind.
    return -1;
  }
}

bool TQueueSpooler::PaperList(const std::string& device, const std::string&, const unsigned char*,
                              std::vector<std::uint16_t>& numbers,
                              std::vector<std::string>& names) {
  // Cleared before the service is asked, so both lists are empty on the failure path too.
  numbers.clear();
  names.clear();
  TPrinterCaps caps;
  try {
    caps = Queues->Caps(device);
  } catch (const EPrinter&) {
    return false;
  }
  for (TPaper& paper : caps.Papers) {
    // Both lists grow in the same pass, so position i in one belongs to position i in the other;
    // callers rely on that pairing.
    numbers.push_back(static_cast<std::uint16_t>(paper.Number));
    names.push_back(std::move(paper.Name));
  }
  return !numbers.empty();
}

std::unique_ptr<TPrintDevice> TQueueSpooler::CreateDC(const std::string& device,
                                                      const THGlobal& devMode) {
  // The set-up is worked out from fresh capabilities, so a paper removed since the block was made
  // falls back to the default.
  return Queues->CreateDevice(device, SelectedSetup(Queues->Caps(device), devMode));
}

std::unique_ptr<TSpooler> SpoolerOver(std::unique_ptr<TPrintService> service) {
  return std::make_unique<TQueueSpooler>(std::move(service));
}
