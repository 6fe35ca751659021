// A spooler in use for the length of a scope.
#pragma once

#include <memory>

#include "printer/Printers.h"
#include "printer/Spooler.h"
#include "tests/support/ScopedOverride.h"

// Puts `spooler` in use with a printer object of its own, made from it on first use. When it
// goes, the printer object goes first (it was made over the spooler), then the previous printer
// object and spooler are back.
class TScopedSpooler {
 public:
  explicit TScopedSpooler(std::unique_ptr<TSpooler> spooler)
      : SpoolerOverride(std::move(spooler)) {}

 private:
  TScopedOverride<SetSpooler> SpoolerOverride;
  TScopedOverride<SetPrinterObject> PrinterObjectOverride{nullptr};
};
