// The print spooler: what the printer object asks of the system's printing service. Backends: the
// system's CUPS queues, the built-in PDF printer, and the fakes of the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DevMode.h"
#include "platform/Graphics.h"

inline constexpr std::uint32_t PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;

// DeviceCapabilities queries.
inline constexpr int DC_PAPERS = 2;
inline constexpr int DC_PAPERNAMES = 16;
inline constexpr int kPaperNameLength = 64;

// GetDeviceCaps indices.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

struct TPrinterInfo {
  std::string Name;  // UTF-8
  std::uint32_t Attributes = 0;
};

// A device context on one printer with one device mode: measures always, prints once a document
// has been started. Every failure raises EPrinter with a message that says what went wrong.
class TPrintDevice {
 public:
  virtual ~TPrintDevice() = default;
  virtual int GetDeviceCaps(int index) = 0;
  virtual TCanvasDevice& Surface() = 0;
  virtual void StartDoc(const std::string& title) = 0;
  virtual void StartPage() = 0;
  virtual void EndPage() = 0;
  virtual void EndDoc() = 0;
  // Drops the open document without handing it to the printer; never raises.
  virtual void AbortDoc() = 0;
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
  // DC_PAPERS (16-bit numbers) or DC_PAPERNAMES (64-byte fields) for the printer as `devMode`
  // sets it. With no output only the count is returned; -1 on failure.
  virtual int DeviceCapabilities(const std::string& device, const std::string& port, int capability,
                                 void* output, const unsigned char* devMode) = 0;
  // A device context for measuring and printing; raises EPrinter when the printer is gone.
  virtual std::unique_ptr<TPrintDevice> CreateDC(const std::string& device,
                                                 const THGlobal& devMode) = 0;
};

// The spooler in use. Tests install fakes; the program installs the system's.
TSpooler& Spooler();
// Installs `spooler` and returns the previous one.
std::unique_ptr<TSpooler> SetSpooler(std::unique_ptr<TSpooler> spooler);
