/*
 * Wraps the platform printer object: it numbers only the visible printers, caches the paper list
 * and reports printer changes. Setters edit DevModeCopy and set Modified; nothing reaches the
 * printer until ApplySettings writes the copy back. InfoPrinterIndex names the printer the cached
 * paper list belongs to, and setting it to -1 has the list read again. InitializeKwPrinters must
 * run before KwPrinter is used, and FinalizeKwPrinters ends its life.
 */
#include "printer/KwPrinters.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "printer/Printers.h"

// Internal consistency checks report the unit and the line.
#define KW_ASSERT(condition, text)                                   \
  do {                                                               \
    if (!(condition)) AssertionFailed(text, "kwprinters", __LINE__); \
  } while (false)

TKwPrinter* KwPrinter = nullptr;

void InitializeKwPrinters() {
  KwPrinter = new TKwPrinter();
}

void FinalizeKwPrinters() {
  delete KwPrinter;
  KwPrinter = nullptr;
}

namespace {

constexpr std::size_t kMaxNameLength = 511;

// dmFields bit of each bit of GetSupportedSettings' result.
constexpr int kSupportedFieldBits[] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 27, 28};

// Folds only ASCII letters, so other bytes must match exactly. The sizes are compared first
// because std::equal reads as many characters of b as a has.
bool SameTextAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

bool IsHidden(std::uint32_t attributes) {
  return attributes & PRINTER_ATTRIBUTE_HIDDEN;
}

// Runs `body`, then `finally` in every case; the first failure wins.
template <typename Body, typename Finally>
void TryFinally(Body body, Finally finally) {
  // A failure of the body is kept while the cleanup runs, and an exception from the cleanup is
  // then swallowed so that the first one reaches the caller. After a successful body, an exception
  // from the cleanup passes through.
  std::exception_ptr failure;
  try {
    body();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      finally();
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  finally();
}

}  // namespace

// On failure both lists are emptied, so callers do not see a partial result.
bool ReadPaperList(const std::string& device, const std::string& port, const unsigned char* devMode,
                   std::vector<std::uint16_t>& numbers, std::vector<std::string>& names) {
  if (Spooler().PaperList(device, port, devMode, numbers, names)) return true;
  numbers.clear();
  names.clear();
  return false;
}

// ---------------------------------------------------------------------------------------------
// TKwAllPrintersInfo

TKwAllPrintersInfo::TKwAllPrintersInfo() : Entries(Spooler().EnumPrinters()) {
  Count = static_cast<std::uint32_t>(Entries.size());
}

// Order counts as well: the same printers listed in another order are unequal, because printer
// numbers are positions in this list.
bool TKwAllPrintersInfo::IsEqual(const TKwAllPrintersInfo& other) const {
  if (Count != other.Count) return false;
  for (std::uint32_t i = 0; i < Count; ++i)
    if (Entries[i].Name != other.Entries[i].Name ||
        Entries[i].Attributes != other.Entries[i].Attributes)
      return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Construction

TKwPrinter::TKwPrinter() : AllPrinters(std::make_unique<TKwAllPrintersInfo>()) {
  // The hook captures this object, so the destructor has to remove it by this id before the object
  // goes.
  HookId =
      Application().HookMainWindow([this](TMessage& message) { return MainWindowHook(message); });
}

TKwPrinter::~TKwPrinter() {
  Application().UnhookMainWindow(HookId);
  DiscardSettings();
}

// ---------------------------------------------------------------------------------------------
// Job operations

TCanvas& TKwPrinter::Canvas() {
  return Printer().Canvas();
}

void TKwPrinter::BeginDoc(const std::string& title) {
  Printer().Title = title;
  Printer().BeginDoc();
}

void TKwPrinter::NewPage() {
  Printer().NewPage();
}

void TKwPrinter::EndDoc() {
  Printer().EndDoc();
}

void TKwPrinter::Abort() {
  // Without a job under way this does nothing, so it can be called from any cleanup path.
  if (Printer().Printing()) Printer().Abort();
}

bool TKwPrinter::Printing() {
  return Printer().Printing();
}

void TKwPrinter::GetPageSize(int& width, int& height) {
  CheckNoPrinter();
  // HORZRES and VERTRES are the printable area in device pixels, without the margins the printer
  // cannot reach.
  width = Printer().GetDeviceCaps(HORZRES);
  height = Printer().GetDeviceCaps(VERTRES);
}

// ---------------------------------------------------------------------------------------------
// Printer numbering

void TKwPrinter::CheckNoPrinter() {
  // Looks at the list taken last, not at the spooler. If every printer is hidden, that counts as
  // having none, and the cached paper information is marked stale before the exception.
  for (std::uint32_t i = 0; i < AllPrinters->Count; ++i)
    if (!IsHidden(AllPrinters->GetAttributes(i))) return;
  InfoPrinterIndex = -1;
  throw EKwPrinterNoPrinter("TKwPrinter.CheckNoPrinter: No Printer");
}

// Gives the selected printer's number among the visible ones, or -1 when none is selected. A
// hidden selection has no such number and raises.
int TKwPrinter::GetIndex() {
  CheckNoPrinter();
  const int platformIndex = Printer().PrinterIndex();
  if (platformIndex == -1) return -1;
  if (platformIndex < static_cast<int>(AllPrinters->Count) &&
      IsHidden(AllPrinters->GetAttributes(platformIndex)))
    throw EKwPrinterIllegalIndex("TKwPrinter.GetIndex: Printers.PrinterIndex is Illegal");

  TDeviceBuffer buffer;
  LockDevMode(buffer);
  int position = -1;
  // The position is looked up by device name in this object's own list, since the hidden printers
  // are counted there.
  for (std::uint32_t i = 0; i < AllPrinters->Count; ++i) {
    if (AllPrinters->GetName(i) == buffer.Device) {
      position = static_cast<int>(i);
      break;
    }
  }
  UnlockDevMode(buffer);
  KW_ASSERT(position >= 0, "Assertion failure");

  // With A, a hidden B and C, selecting C gives position 2 less one hidden printer, so 1.
  int hiddenBefore = 0;
  for (int i = 0; i < position; ++i)
    if (IsHidden(AllPrinters->GetAttributes(i))) ++hiddenBefore;
  return position - hiddenBefore;
}

// The reverse of GetIndex; -1 is allowed and is passed on as no selection. Choosing the number
// already selected returns early and so keeps changes that are not yet applied.
void TKwPrinter::SetIndex(int index) {
  CheckNoPrinter();
  if (index < -1) throw EKWPrinterRangeError("TKwPrinter.SetIndex: Index is out of Range");
  if (index == GetIndex()) return;

  int target = -1;
  if (index >= 0) {
    int visible = 0;
    // Counts visible printers up to the wanted number: with A, a hidden B and C, index 1 gives
    // target 2. If the list ends first, target stays -1 and the index is out of range.
    for (std::uint32_t i = 0; i < AllPrinters->Count && target < 0; ++i) {
      if (IsHidden(AllPrinters->GetAttributes(i))) continue;
      if (visible == index) target = static_cast<int>(i);
      ++visible;
    }
    if (target < 0) throw EKWPrinterRangeError("TKwPrinter.SetIndex: Index is out of Range");
  }
  Printer().SetPrinterIndex(target);

  // Selecting without a device mode gives the newly selected printer its driver's defaults.
  std::string device, driver, port;
  THGlobal devMode;
  Printer().GetPrinter(device, driver, port, devMode);
  Printer().SetPrinter(device, driver, port, nullptr);

  // The paper list is read from the printer's own block, not from the copy. Discarding comes last,
  // so that a copy left from the former printer, or taken by UpdateInfo, is gone and the next
  // access fetches a new one.
  InfoPrinterIndex = -1;
  UpdateInfo();
  DiscardSettings();
}

// ---------------------------------------------------------------------------------------------
// Device mode

void TKwPrinter::LockDevMode(TDeviceBuffer& buffer) {
  Printer().GetPrinter(buffer.Device, buffer.Driver, buffer.Port, buffer.DevModeHandle);
  // Without a block the same printer is selected again and asked once more.
  if (!buffer.DevModeHandle) {
    Printer().SetPrinterIndex(Printer().PrinterIndex());
    Printer().GetPrinter(buffer.Device, buffer.Driver, buffer.Port, buffer.DevModeHandle);
  }
  if (buffer.Device.size() > kMaxNameLength || buffer.Driver.size() > kMaxNameLength ||
      buffer.Port.size() > kMaxNameLength)
    throw EKwPrinter(
        "TKwPrinter.LockDevMode: Printer, driver or port name is longer than 511 bytes");
  // This is null when there is still no block; FetchDevModeCopy and ApplySettings check the
  // block's size before they use the pointer.
  buffer.DevMode = GlobalLock(buffer.DevModeHandle);
}

void TKwPrinter::UnlockDevMode(TDeviceBuffer& buffer) {
  GlobalUnlock(buffer.DevModeHandle);
}

// Passes the edited block to the driver and then to the platform printer. SetPrinter runs even
// when the driver step fails, and that failure is raised afterwards.
void TKwPrinter::StoreDevMode(TDeviceBuffer& buffer) {
  TryFinally(
      [&] {
        std::unique_ptr<TPrinterHandle> handle = Spooler().OpenPrinter(buffer.Device);
        KW_ASSERT(handle != nullptr, "Assertion failure");
        const int result = Spooler().DocumentProperties(*handle, buffer.Device, buffer.DevMode);
        KW_ASSERT(result >= 0, "Assertion failure");
      },
      [&] {
        GlobalUnlock(buffer.DevModeHandle);
        Printer().SetPrinter(buffer.Device, buffer.Driver, buffer.Port, buffer.DevModeHandle);
      });
}

void TKwPrinter::FetchDevModeCopy() {
  // Cleared first, so that a failure below leaves no copy instead of an outdated one.
  DevModeCopy.clear();
  TDeviceBuffer buffer;
  LockDevMode(buffer);
  TryFinally(
      [&] {
        const std::size_t size = GlobalSize(buffer.DevModeHandle);
        // CopyHead reads a full TDevMode from the copy, so a shorter block must not get in.
        KW_ASSERT(size >= sizeof(TDevMode), "Assertion failure");
        // The whole block is taken, including the driver's private part, because ApplySettings
        // writes all of it back.
        DevModeCopy.assign(buffer.DevMode, buffer.DevMode + size);
        // Cuts at the first NUL. Without one, find returns npos and the minimum is 512, which
        // keeps the whole name, as LockDevMode admits at most 511 bytes.
        DevModeCopyPort = buffer.Port.substr(0, std::min(buffer.Port.find('\0'), std::size_t{512}));
      },
      [&] { UnlockDevMode(buffer); });
}

// An empty DevModeCopy means that there is no copy. Modified must be reset along with it, since
// ApplySettings requires a copy whenever Modified is set.
void TKwPrinter::DiscardSettings() {
  DevModeCopy.clear();
  Modified = false;
}

void TKwPrinter::TakeCopyIfNone() {
  if (DevModeCopy.empty()) FetchDevModeCopy();
}

// Needs a copy to be present; callers run TakeCopyIfNone first.
TDevMode TKwPrinter::CopyHead() const {
  return ReadDevMode(DevModeCopy.data());
}

void TKwPrinter::WriteCopyHead(const TDevMode& head) {
  WriteDevMode(DevModeCopy.data(), head);
}

// Writes the edited copy into the printer's block and stores it. When no setter has changed
// anything, the printer is left alone.
void TKwPrinter::ApplySettings() {
  if (!Modified) return;
  KW_ASSERT(!DevModeCopy.empty(), "TKwPrinter.ApplySettings; No Setteing Info");
  TDeviceBuffer buffer;
  LockDevMode(buffer);
  TryFinally(
      [&] {
        const std::size_t size = GlobalSize(buffer.DevModeHandle);
        KW_ASSERT(size > 0, "TKwPrinter.ApplySettings; Devmode Size Should be greater than 0");
        // The copy comes from this printer, so the sizes agree; never copy past either block.
        std::memcpy(buffer.DevMode, DevModeCopy.data(), std::min(size, DevModeCopy.size()));
        buffer.Port = DevModeCopyPort;
        // The copy has been transferred by now. Dropping it makes the next access fetch the block
        // as it stands after storing, and it stays dropped if storing fails.
        DiscardSettings();
        // The paper list was queried with the old device mode, so it is read again at the next
        // use.
        InfoPrinterIndex = -1;
      },
      [&] { StoreDevMode(buffer); });
}

// ---------------------------------------------------------------------------------------------
// Capabilities

void TKwPrinter::UpdateInfo() {
  const int platformIndex = Printer().PrinterIndex();
  if (platformIndex == InfoPrinterIndex) return;
  // Set before CheckNoPrinter, which puts it back to -1 when it raises, so the next call tries
  // again.
  InfoPrinterIndex = platformIndex;
  CheckNoPrinter();
  TakeCopyIfNone();
  // LoadPaperInfo sets bit 0 when the driver supplies a paper list, and CheckPaperInfo tests that
  // bit.
  InfoFlags = 0;
  LoadPaperInfo();
}

void TKwPrinter::LoadPaperInfo() {
  PaperNumbers.clear();
  PaperNames.clear();
  TDeviceBuffer buffer;
  LockDevMode(buffer);
  TryFinally(
      [&] {
        if (ReadPaperList(buffer.Device, buffer.Port, buffer.DevMode, PaperNumbers, PaperNames))
          InfoFlags |= 1;
      },
      [&] { UnlockDevMode(buffer); });
}

std::uint8_t TKwPrinter::GetAvailableInfo() {
  UpdateInfo();
  return InfoFlags;
}

std::uint32_t TKwPrinter::GetSupportedSettings() {
  CheckNoPrinter();
  TakeCopyIfNone();
  const std::uint32_t fields = CopyHead().dmFields;
  std::uint32_t result = 0;
  // Packs scattered field bits into consecutive ones: orientation and copies, 0x101, are bits 0
  // and 8, found at entries 0 and 5 of the table, so the result is 0x21.
  for (std::size_t n = 0; n < std::size(kSupportedFieldBits); ++n)
    if (fields & (1u << kSupportedFieldBits[n])) result |= 1u << n;
  return result;
}

void TKwPrinter::CheckSupported(std::uint8_t item, const std::string& message) {
  // The item is a bit number in GetSupportedSettings' result, 0 for orientation and 1 for paper
  // size. Values above 31 are refused first, as shifting by them would be undefined.
  if (item > 31 || !(GetSupportedSettings() & (1u << item))) throw EKwPrinterNotSupported(message);
}

// Zero means portrait and any other value landscape. Only the copy changes, and an equal value
// does not set Modified, so ApplySettings then has no work from this call.
void TKwPrinter::SetOrientation(int orientation) {
  CheckNoPrinter();
  CheckSupported(0, "TKwPrinter.SetOrientation: Orientation is not Supported");
  TakeCopyIfNone();
  const std::int16_t value = orientation == 0 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  TDevMode head = CopyHead();
  if (head.dmOrientation != value) {
    head.dmOrientation = value;
    WriteCopyHead(head);
    Modified = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Paper sizes

void TKwPrinter::CheckPaperInfo(const char* message) {
  if (!(InfoFlags & 1)) throw EKwPrinterNoInfo(message);
}

int TKwPrinter::GetPaperSizeNumber() {
  CheckNoPrinter();
  CheckSupported(1, "TKwPrinter.GetPaperSizeNumber: PaperSize is not Supported");
  TakeCopyIfNone();
  return CopyHead().dmPaperSize;
}

// Stores the number in the copy without looking it up; HasPaperSizeNumber tells whether the driver
// lists it.
void TKwPrinter::SetPaperSizeNumber(int number) {
  CheckNoPrinter();
  CheckSupported(1, "TKwPrinter.SetPaperSizeNumber: PaperSize is not Supported");
  UpdateInfo();
  TakeCopyIfNone();
  TDevMode head = CopyHead();
  if (number != head.dmPaperSize) {
    head.dmPaperSize = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
    WriteCopyHead(head);
    Modified = true;
  }
}

bool TKwPrinter::HasPaperSizeNumber(int number) {
  CheckNoPrinter();
  CheckSupported(1, "TKwPrinter.HasPaperNumber: PaperSize is not Supported");
  UpdateInfo();
  CheckPaperInfo("TKwPrinter.HasPapserSizeNumber: No PaperSize Info Available");
  // PaperNames and PaperNumbers are parallel lists, so the length of one bounds the index into the
  // other.
  for (std::size_t i = 0; i < PaperNames.size(); ++i)
    if (PaperNumbers[i] == number) return true;
  return false;
}

int TKwPrinter::GetNumPaperSizes() {
  CheckNoPrinter();
  CheckSupported(1, "TKwPrinter.GetNumPaperSize: PaperSize is not Supported");
  UpdateInfo();
  CheckPaperInfo("TKwPrinter.GetNumPaperSizes: No Papersize Info Available");
  return static_cast<int>(PaperNames.size());
}

int TKwPrinter::GetPaperSizeNumbers(int position) {
  CheckNoPrinter();
  CheckSupported(1, "TKwPrinter.GetPaperSizeNumber: PaperSize is not Supported");
  UpdateInfo();
  CheckPaperInfo("TKwPrinter.GetNumPaperSizeNumbers: No Papersize Info Available");
  // Valid positions run from 0 to the count less one; an empty list therefore has none.
  if (position < 0 || position >= GetNumPaperSizes())
    throw EKWPrinterRangeError("TKwPrinter.GetPaperNumbers: Index is our of range");
  return PaperNumbers[position];
}

const std::vector<std::string>& TKwPrinter::GetPaperSizeNames() {
  CheckNoPrinter();
  CheckSupported(1, "TKwPrinter.GetPaperSizeNames: PaperSize is not Supported");
  UpdateInfo();
  CheckPaperInfo("TKwPrinter.GetPaperSizeNames: No Papersize Info Available");
  // Returns a reference to the cached list, whose contents change when the paper information is
  // loaded again, for instance after another printer is selected.
  return PaperNames;
}

int TKwPrinter::GetPaperSizeIndex() {
  CheckNoPrinter();
  CheckSupported(1, "TKwPrinter.GetPaperSizeIndex: PaperSize is not Supported");
  // Taken from the copy, so a paper size that was set but not yet applied is the one looked up.
  const int number = GetPaperSizeNumber();
  UpdateInfo();
  CheckPaperInfo("TKwPrinter.GetPaperSizeIndex: No Papersize Info Available");
  for (std::size_t i = 0; i < PaperNames.size(); ++i)
    if (PaperNumbers[i] == number) return static_cast<int>(i);
  // The current number may be absent from the driver's list, and this raises instead of returning
  // -1.
  throw EKWPrinterPaperSizeError("TKwPrinter.GetPaperSizeIndex: Cannot Get Paper Index");
}

// ---------------------------------------------------------------------------------------------
// Change tracking

bool TKwPrinter::MainWindowHook(TMessage& message) {
  if (message.Msg == WM_WININICHANGE) PrintersChanged();
  // False leaves the message to be handled further.
  return false;
}

void TKwPrinter::PrintersChanged() {
  auto fresh = std::make_unique<TKwAllPrintersInfo>();
  if (!AllPrinters->IsEqual(*fresh)) {
    // The next use of Printer() enumerates again and selects the default printer.
    SetPrinterObject(nullptr);
    // The new list is in place and the caches are reset before OnChange runs, so a handler sees
    // the new state. Settings not yet applied are lost here.
    AllPrinters = std::move(fresh);
    InfoPrinterIndex = -1;
    DiscardSettings();
    if (OnChange) OnChange(*this);
    return;
  }
  // A copy is needed because GetPorts rebuilds Ports in place.
  const std::vector<std::string> previous = Ports;
  GetPorts();
  // Sizes are compared first, so that std::equal does not run past the end of a shorter new list.
  const bool changed = previous.size() != Ports.size() ||
                       !std::equal(previous.begin(), previous.end(), Ports.begin());
  if (changed && OnChange) OnChange(*this);
}

// Rebuilds the list at each call and drops names that differ only in ASCII case: of "LPT1:" and
// "lpt1:" the first one listed stays.
const std::vector<std::string>& TKwPrinter::GetPorts() {
  Ports.clear();
  for (const std::string& port : Spooler().EnumPorts()) {
    const bool known = std::any_of(Ports.begin(), Ports.end(),
                                   [&](const std::string& p) { return SameTextAscii(p, port); });
    if (!known) Ports.push_back(port);
  }
  return Ports;
}

// For use after the platform printer was changed from outside this class. Resetting the index
// makes UpdateInfo reload even when the same printer is still selected, and changes not yet
// applied are dropped.
void TKwPrinter::Refresh() {
  DiscardSettings();
  InfoPrinterIndex = -1;
  UpdateInfo();
}
