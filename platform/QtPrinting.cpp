/*
 * Numbers a printer's papers, builds and corrects device-mode blocks, and reads the chosen paper
 * and orientation back out of them. A block is a TDevMode head followed directly by a fixed-size
 * tail with the page key, and IsDevModeOfOurs must accept it before the tail is read. The free
 * functions keep no state and work on the capability record they are given. The TCapsSpooler
 * methods fetch that record, through FreshCaps or from Kept, and pass it on; EPrinter from
 * ReadCaps becomes -1 in the two calls that return a number and passes through DefaultDevMode.
 */
#include "platform/QtPrinting.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "platform/Encoding.h"
#include "platform/SysUtils.h"

namespace {

// The private part of the block: which of the printer's papers is meant, by its page-size key
// (zero-padded), since two papers may share a DMPAPER number.
struct TDevModeTail {
  char PageKey[64];
};

// Copies from just behind the head without looking at the length, so the caller must have had the
// block accepted by IsDevModeOfOurs.
TDevModeTail ReadTail(const unsigned char* block) {
  TDevModeTail tail;
  std::memcpy(&tail, block + sizeof(TDevMode), sizeof tail);
  return tail;
}

void WriteTail(unsigned char* block, const TDevModeTail& tail) {
  std::memcpy(block + sizeof(TDevMode), &tail, sizeof tail);
}

// The length limit keeps the read inside the field when its 64 bytes hold no zero.
std::string TailKey(const TDevModeTail& tail) {
  return std::string(tail.PageKey, strnlen(tail.PageKey, sizeof tail.PageKey));
}

// Clearing first removes the rest of a longer former key, and copying at most 63 bytes leaves a
// final zero. A key cut here no longer equals the full one in FindPaper, which then goes by the
// number.
void SetTailKey(TDevModeTail& tail, const QPageSize& size) {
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

// The paper meant by number and key: the one with both, else the first with the number, else none.
const TPaper* FindPaper(const TPrinterCaps& caps, std::int16_t number, const std::string& key) {
  const TPaper* first = nullptr;
  for (const TPaper& paper : caps.Papers) {
    if (paper.Number != number) continue;
    if (paper.Size.key().toStdString() == key) return &paper;
    // Only a fallback: the loop goes on, since a later paper with the same number may still match
    // the key.
    if (!first) first = &paper;
  }
  return first;
}

// The length is tested before anything is read. Both size fields must then match exactly, so a
// block with a private part of another size is refused.
bool IsDevModeOfOurs(const unsigned char* block, std::size_t size) {
  if (size < sizeof(TDevMode) + sizeof(TDevModeTail)) return false;
  const TDevMode head = ReadDevMode(block);
  return head.dmSize == sizeof(TDevMode) && head.dmDriverExtra == sizeof(TDevModeTail);
}

// UTF-8 `text` cut to at most `limit` bytes without splitting a character.
std::size_t Utf8Prefix(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[end] is the first byte to be cut off; while it is a continuation byte, the cut lies
  // inside a character and moves back to its lead byte. With limit 64 and a three-byte character
  // at bytes 62 to 64, end goes 64, 63, 62 and the character is dropped whole.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

std::vector<TPaper> NumberPapers(const QList<QPageSize>& sizes) {
  std::vector<TPaper> papers;
  std::set<int> standardTaken;
  int next = kFirstPrinterPaperNumber;
  for (const QPageSize& size : sizes) {
    // Qt answers DMPAPER_USER (256) for sizes without a standard number. A variant of a standard
    // paper (borderless, say) shares its number; the first keeps it and the variant gets one of
    // its own, so that every entry of the list can be chosen by its number.
    const int id = size.windowsId();
    // The range is tested before the insert, so only standard numbers enter the set, and the
    // insert succeeds just once per number. A4 (9), a borderless A4 (9 again) and a custom size
    // (256) become 9, 256 and 257.
    const bool standard =
        id > 0 && id < kFirstPrinterPaperNumber && standardTaken.insert(id).second;
    const int number = standard ? id : next++;
    // The block holds the number in 16 signed bits, so the list ends here rather than wrap to
    // negative numbers.
    if (number > INT16_MAX) break;
    papers.push_back({static_cast<std::int16_t>(number), size.name().toStdString(), size});
  }
  return papers;
}

THGlobal MakeDevMode(const TPrinterCaps& caps) {
  TDevMode head{};
  head.dmFields = Fields(caps);
  head.dmOrientation = caps.DefaultOrientation;
  TDevModeTail tail{};
  if (!caps.Papers.empty()) {
    // The minimum keeps a DefaultPaper beyond the list on the last paper; size() - 1 cannot wrap
    // because the list is not empty here.
    const TPaper& paper = caps.Papers[std::min(caps.DefaultPaper, caps.Papers.size() - 1)];
    head.dmPaperSize = paper.Number;
    SetTailKey(tail, paper.Size);
  }
  std::vector<unsigned char> extra(sizeof tail);
  std::memcpy(extra.data(), &tail, sizeof tail);
  return MakeDevModeBlock(head, extra);
}

int MergeDevMode(const TPrinterCaps& caps, unsigned char* devMode) {
  // Only a pointer arrives, so the caller must supply at least a head and a tail of memory; the
  // size fields in the head decide the rest.
  if (devMode == nullptr || !IsDevModeOfOurs(devMode, sizeof(TDevMode) + sizeof(TDevModeTail)))
    return -1;
  TDevMode head = ReadDevMode(devMode);
  TDevModeTail tail = ReadTail(devMode);
  head.dmFields = Fields(caps);
  const bool known =
      head.dmOrientation == DMORIENT_PORTRAIT || head.dmOrientation == DMORIENT_LANDSCAPE;
  // A printer with a single orientation overrides even a valid choice in the block.
  if (!caps.BothOrientations || !known) head.dmOrientation = caps.DefaultOrientation;
  if (!caps.Papers.empty()) {
    const TPaper* paper = FindPaper(caps, head.dmPaperSize, TailKey(tail));
    if (!paper) paper = &caps.Papers[std::min(caps.DefaultPaper, caps.Papers.size() - 1)];
    // Number and key are both taken from the paper found, so they agree again even when only the
    // number had matched.
    head.dmPaperSize = paper->Number;
    SetTailKey(tail, paper->Size);
  }
  WriteDevMode(devMode, head);
  WriteTail(devMode, tail);
  return 1;
}

int PaperCapabilities(const TPrinterCaps& caps, int capability, void* output) {
  const int count = static_cast<int>(caps.Papers.size());
  if (capability == DC_PAPERS) {
    if (output) {
      auto* numbers = static_cast<std::uint16_t*>(output);
      for (const TPaper& paper : caps.Papers) *numbers++ = static_cast<std::uint16_t>(paper.Number);
    }
    return count;
  }
  if (capability == DC_PAPERNAMES) {
    if (output) {
      auto* names = static_cast<char*>(output);
      for (const TPaper& paper : caps.Papers) {
        // Names sit in slots of fixed width, padded with zeros. A name that fills its slot has no
        // terminating zero, so a reader must stop at kPaperNameLength.
        std::memset(names, 0, kPaperNameLength);
        std::memcpy(names, paper.Name.data(), Utf8Prefix(paper.Name, kPaperNameLength));
        names += kPaperNameLength;
      }
    }
    return count;
  }
  return -1;
}

const TPaper* SelectedPaper(const TPrinterCaps& caps, const THGlobal& devMode) {
  if (caps.Papers.empty()) return nullptr;
  const TPaper* paper = nullptr;
  if (IsDevModeOfOurs(GlobalLock(devMode), GlobalSize(devMode)))
    paper = FindPaper(caps, ReadDevMode(devMode->data()).dmPaperSize,
                      TailKey(ReadTail(devMode->data())));
  return paper ? paper : &caps.Papers[std::min(caps.DefaultPaper, caps.Papers.size() - 1)];
}

QPageLayout::Orientation SelectedOrientation(const THGlobal& devMode) {
  // Only the head is needed here, so the tail is not checked; a block too short for a head counts
  // as portrait.
  const bool landscape = GlobalSize(devMode) >= sizeof(TDevMode) &&
                         ReadDevMode(devMode->data()).dmOrientation == DMORIENT_LANDSCAPE;
  return landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

const TPrinterCaps& TCapsSpooler::FreshCaps(const std::string& device) {
  // ReadCaps runs before the map is touched, so when it throws, the former record stays. The
  // reference survives later inserts, since std::map does not move its elements.
  return Kept.insert_or_assign(device, ReadCaps(device)).first->second;
}

THGlobal TCapsSpooler::DefaultDevMode(const std::string& device) {
  return MakeDevMode(FreshCaps(device));
}

int TCapsSpooler::DocumentProperties(TPrinterHandle&, const std::string& device,
                                     unsigned char* devMode) {
  try {
    return MergeDevMode(FreshCaps(device), devMode);
  } catch (const EPrinter&) {
    return -1;
  }
}

int TCapsSpooler::DeviceCapabilities(const std::string& device, const std::string&, int capability,
                                     void* output, const unsigned char*) {
  try {
    const auto kept = Kept.find(device);
    // A fill with no earlier count finds no record and reads one.
    const TPrinterCaps& caps =
        output != nullptr && kept != Kept.end() ? kept->second : FreshCaps(device);
    return PaperCapabilities(caps, capability, output);
  } catch (const EPrinter&) {
    return -1;
  }
}
