// The platform printer object: one global instance that selects a printer, holds its device mode,
// and runs print jobs on the spooler's device contexts. The printer object of the system
// (TKwPrinter) is built on it; nothing else prints.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "printer/DevMode.h"
#include "printer/Spooler.h"

class TPrinter {
 public:
  // Enumerates the spooler's printers; none is selected until first asked for.
  TPrinter();
  // An open job is finished with the pages so far.
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  const std::vector<std::string>& Printers() const { return Names; }

  // The selected printer's position in Printers(), -1 when there are no printers. Selects the
  // default printer when none is selected; raises EPrinter when there is no default printer.
  int PrinterIndex();
  // Selects a printer by position, -1 for the default printer, with the driver's default settings.
  void SetPrinterIndex(int index);

  // The selected printer's names and its device-mode block (shared, not copied).
  void GetPrinter(std::string& device, std::string& driver, std::string& port, THGlobal& devMode);
  // Selects `device` and takes `devMode` as its settings (the driver's defaults when empty).
  void SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                  THGlobal devMode);

  std::string Title;
  void BeginDoc();
  void NewPage();
  void EndDoc();
  // Drops the open job without printing it.
  void Abort();
  bool Printing() const { return IsPrinting; }
  int PageNumber() const { return Page; }

  // The drawing surface: the job's page while printing, else an information context of the
  // selected printer for measuring.
  TCanvas& Canvas() { return FCanvas; }
  // Device capabilities of the selected printer as its settings stand (HORZRES, VERTRES, ...).
  int GetDeviceCaps(int index);

 private:
  class TDeviceProxy : public TCanvasDevice {
   public:
    explicit TDeviceProxy(TPrinter& owner) : Owner(owner) {}
    int TextWidth(const TFont& font, std::string_view sjis) override;
    void TextOut(const TFont& font, int x, int y, std::string_view sjis) override;
    void Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) override;

   private:
    TPrinter& Owner;
  };

  TPrintDevice& Handle();
  // Makes printer `index` current with these settings (the driver's defaults when empty).
  void Select(int index, std::string driver, std::string port, THGlobal devMode);
  void CheckPrinting(bool printing) const;
  void DropHandle();

  std::vector<std::string> Names;
  int Index = -1;
  std::string Device, Driver, Port;
  THGlobal DevMode;
  std::unique_ptr<TPrintDevice> DC;
  bool IsPrinting = false;
  int Page = 0;
  TDeviceProxy Proxy{*this};
  TCanvas FCanvas{&Proxy};
};

// The global printer object, created on first use.
TPrinter& Printer();
// Replaces the global printer object (null detaches it; the next Printer() creates a new one) and
// returns the previous one.
std::unique_ptr<TPrinter> SetPrinterObject(std::unique_ptr<TPrinter> printer);
