// The system's only way to the printer: visible-printer numbering, a settings copy of the device
// mode applied in one step, the driver's paper list, job operations and page size, and tracking
// of system-wide printer changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "printer/DevMode.h"
#include "printer/Spooler.h"

class EKwPrinter : public Exception {
 public:
  using Exception::Exception;
};
class EKWPrinterRangeError : public EKwPrinter {
 public:
  using EKwPrinter::EKwPrinter;
};
class EKWPrinterPaperSizeError : public EKwPrinter {
 public:
  using EKwPrinter::EKwPrinter;
};
class EKwPrinterNoPrinter : public EKwPrinter {
 public:
  using EKwPrinter::EKwPrinter;
};
class EKwPrinterNotSupported : public EKwPrinter {
 public:
  using EKwPrinter::EKwPrinter;
};
class EKwPrinterNoInfo : public EKwPrinter {
 public:
  using EKwPrinter::EKwPrinter;
};
class EKwPrinterIllegalIndex : public EKwPrinter {
 public:
  using EKwPrinter::EKwPrinter;
};

// Bits of TKwPrinter::GetSupportedSettings and GetAvailableInfo.
inline constexpr std::uint32_t kOrientationSettable = 1u << 0;
inline constexpr std::uint32_t kPaperSizeSettable = 1u << 1;
inline constexpr std::uint8_t kPaperListKnown = 1u << 0;

// A snapshot of the system's printers, in the spooler's order.
class TKwAllPrintersInfo {
 public:
  // Enumerates at once; a failed enumeration raises EOSError.
  TKwAllPrintersInfo();

  std::string GetName(int index) const { return Entries[index].Name; }
  std::uint32_t GetAttributes(int index) const { return Entries[index].Attributes; }
  // Same count, and for every index the same name (exact bytes) and attributes.
  bool IsEqual(const TKwAllPrintersInfo& other) const;

  std::uint32_t Count = 0;
  std::uint32_t Level = 4;

 private:
  std::vector<TPrinterInfo> Entries;
};

// The driver's paper list of `device` as `devMode` sets it: paper numbers and their whole names
// (UTF-8) in the driver's order. False, with both lists empty, when the driver has
// none.
bool ReadPaperList(const std::string& device, const std::string& port, const unsigned char* devMode,
                   std::vector<std::uint16_t>& numbers, std::vector<std::string>& names);

// One lock-unlock cycle of the platform printer's device mode.
struct TDeviceBuffer {
  std::string Device;
  std::string Driver;
  std::string Port;
  THGlobal DevModeHandle;
  unsigned char* DevMode = nullptr;
};

class TKwPrinter {
 public:
  TKwPrinter();
  ~TKwPrinter();
  TKwPrinter(const TKwPrinter&) = delete;
  TKwPrinter& operator=(const TKwPrinter&) = delete;

  // Job operations: no printer check; the platform printer's errors pass through.
  TCanvas& Canvas();
  void BeginDoc(const std::string& title);
  void NewPage();
  void EndDoc();
  // Drops an open job without printing it (used when a job fails half-way).
  void Abort();
  bool Printing();

  // Width and height of the printable area in device pixels.
  void GetPageSize(int& width, int& height);

  void CheckNoPrinter();
  int GetIndex();
  void SetIndex(int index);
  std::uint32_t GetSupportedSettings();
  void CheckSupported(std::uint8_t item, const std::string& message);
  void SetOrientation(int orientation);
  void ApplySettings();
  std::uint8_t GetAvailableInfo();
  void UpdateInfo();
  void FetchDevModeCopy();
  void DiscardSettings();

  // Paper sizes.
  int GetPaperSizeNumber();
  void SetPaperSizeNumber(int number);
  bool HasPaperSizeNumber(int number);
  int GetNumPaperSizes();
  int GetPaperSizeNumbers(int position);
  const std::vector<std::string>& GetPaperSizeNames();
  int GetPaperSizeIndex();

  // Change tracking. The settings-change message (WM_WININICHANGE) reaching the main window and
  // the printer watcher's report both run PrintersChanged.
  bool MainWindowHook(TMessage& message);
  void PrintersChanged();
  const std::vector<std::string>& GetPorts();
  void Refresh();
  std::function<void(TKwPrinter&)> OnChange;

  // State, for the options dialog and the tests.
  bool IsModified() const { return Modified; }
  bool HasDevModeCopy() const { return !DevModeCopy.empty(); }
  int GetInfoPrinterIndex() const { return InfoPrinterIndex; }
  const TKwAllPrintersInfo& GetAllPrinters() const { return *AllPrinters; }

 private:
  void LockDevMode(TDeviceBuffer& buffer);
  void UnlockDevMode(TDeviceBuffer& buffer);
  void StoreDevMode(TDeviceBuffer& buffer);
  void LoadPaperInfo();
  void TakeCopyIfNone();
  TDevMode CopyHead() const;
  void WriteCopyHead(const TDevMode& head);
  void CheckPaperInfo(const char* message);

  std::unique_ptr<TKwAllPrintersInfo> AllPrinters;
  std::vector<std::uint16_t> PaperNumbers;
  std::vector<std::string> PaperNames;
  std::vector<std::string> Ports;
  int InfoPrinterIndex = -1;
  std::uint8_t InfoFlags = 0;
  bool Modified = false;
  std::vector<unsigned char> DevModeCopy;
  std::string DevModeCopyPort;
  int HookId = 0;
};

// The program's one printer object; created by InitializeKwPrinters (program start, after the
// spooler is installed) and destroyed by FinalizeKwPrinters.
extern TKwPrinter* KwPrinter;
void InitializeKwPrinters();
void FinalizeKwPrinters();
