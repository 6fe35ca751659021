/*
 * Holds the one spooler in use; SetSpooler must install one before Spooler is called, or it raises
 * EPrinter.
 */
#include "printer/Spooler.h"

#include "platform/SysUtils.h"

namespace {
std::unique_ptr<TSpooler> CurrentSpooler;
}

TSpooler& Spooler() {
  if (!CurrentSpooler) throw EPrinter("印刷スプーラーがありません");
  return *CurrentSpooler;
}

std::unique_ptr<TSpooler> SetSpooler(std::unique_ptr<TSpooler> spooler) {
  std::swap(CurrentSpooler, spooler);
  return spooler;
}
