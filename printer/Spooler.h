// The print spooler as the printer object calls on it: printers with attributes, device-mode
// blocks merged by the driver, the driver's paper list and device contexts. The system's spooler
// (TQueueSpooler) answers from the printing service's typed records; the tests' fakes script
// drivers of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "printer/DevMode.h"
#include "printing/PrintService.h"

inline constexpr std::uint32_t PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;

// GetDeviceCaps indices.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

struct TPrinterInfo {
  std::string Name;  // UTF-8
  std::uint32_t Attributes = 0;
};

// An open printer, closed when destroyed.
class TPrinterHandle {
 public:
  virtual ~TPrinterHandle() = default;
};

class TSpooler {
 public:
  virtual ~TSpooler() = default;

  // Every printer in the system's order; raises EOSError when the service cannot be asked.
  virtual std::vector<TPrinterInfo> EnumPrinters() = 0;
  // The system's default printer, or "" when there is none.
  virtual std::string DefaultPrinterName() = 0;
  // Port names in the system's order (duplicates possible).
  virtual std::vector<std::string> EnumPorts() = 0;
  // Driver and port of a printer; raises EPrinter when the printer is gone.
  virtual void GetDriverAndPort(const std::string& device, std::string& driver,
                                std::string& port) = 0;
  // The driver's default device mode; raises EPrinter when the printer is gone.
  virtual THGlobal DefaultDevMode(const std::string& device) = 0;
  // Null when the printer cannot be opened.
  virtual std::unique_ptr<TPrinterHandle> OpenPrinter(const std::string& device) = 0;
  // Validates and merges `devMode` in place (DM_IN_BUFFER | DM_OUT_BUFFER); negative on failure.
  virtual int DocumentProperties(TPrinterHandle& printer, const std::string& device,
                                 unsigned char* devMode) = 0;
  // The driver's paper list for the printer as `devMode` sets it (DC_PAPERS with DC_PAPERNAMES):
  // paper numbers and their whole names in the driver's order. False, with both lists empty, when
  // the driver has none or cannot be asked.
  virtual bool PaperList(const std::string& device, const std::string& port,
                         const unsigned char* devMode, std::vector<std::uint16_t>& numbers,
                         std::vector<std::string>& names) = 0;
  // A device context for measuring and printing; raises EPrinter when the printer is gone.
  virtual std::unique_ptr<TPrintDevice> CreateDC(const std::string& device,
                                                 const THGlobal& devMode) = 0;
};

// The spooler in use. Tests install fakes; the program installs the system's.
TSpooler& Spooler();
// Installs `spooler` and returns the previous one.
std::unique_ptr<TSpooler> SetSpooler(std::unique_ptr<TSpooler> spooler);
