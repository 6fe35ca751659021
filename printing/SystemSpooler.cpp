/*
 * Joins a CUPS service and the built-in PDF printer into one print service that owns both. Lists
 * hold CUPS's entries first, then the PDF printer's, and a call about one queue goes through For,
 * which picks the backend by the queue's name. The two list calls swallow an EOSError from CUPS;
 * elsewhere exceptions reach the caller.
 */
#include "printing/SystemSpooler.h"

#include "platform/SysUtils.h"
#include "printing/CupsSpooler.h"

TSystemSpooler::TSystemSpooler(std::unique_ptr<TPrintService> cups,
                               std::unique_ptr<TPdfSpooler> pdf)
    : Cups(std::move(cups)), PdfPrinter(std::move(pdf)) {}

TPrintService& TSystemSpooler::For(const std::string& queue) {
  // Only the exact PDF name leads there; an unknown or empty name goes to CUPS, which then answers
  // for it.
  return queue == kPdfPrinterName ? static_cast<TPrintService&>(*PdfPrinter) : *Cups;
}

std::vector<TQueue> TSystemSpooler::Queues() {
  std::vector<TQueue> queues;
  try {
    // The assignment happens only when the call returns, so a failure leaves the list empty rather
    // than half filled.
    queues = Cups->Queues();
  } catch (const EOSError&) {
    // No CUPS server: the PDF printer is still there.
  }
  for (TQueue& queue : PdfPrinter->Queues()) queues.push_back(std::move(queue));
  return queues;
}

std::string TSystemSpooler::DefaultQueue() {
  if (PrinterNamedByUser() == kPdfPrinterName) return kPdfPrinterName;
  // A printer named but missing raises: the PDF printer stands in only when nobody named one.
  const std::string name = Cups->DefaultQueue();
  return name.empty() ? PdfPrinter->DefaultQueue() : name;
}

std::vector<std::string> TSystemSpooler::Ports() {
  std::vector<std::string> ports;
  try {
    ports = Cups->Ports();
  } catch (const EOSError&) {
    // As in Queues.
  }
  for (std::string& port : PdfPrinter->Ports()) ports.push_back(std::move(port));
  return ports;
}

TQueueDriver TSystemSpooler::Driver(const std::string& queue) {
  return For(queue).Driver(queue);
}

bool TSystemSpooler::Exists(const std::string& queue) {
  return For(queue).Exists(queue);
}

TPrinterCaps TSystemSpooler::Caps(const std::string& queue) {
  return For(queue).Caps(queue);
}

std::unique_ptr<TPrintDevice> TSystemSpooler::CreateDevice(const std::string& queue,
                                                           const TPageSetup& setup) {
  return For(queue).CreateDevice(queue, setup);
}

std::unique_ptr<TSystemSpooler> CreateSystemSpooler(std::string pdfFolder) {
  return std::make_unique<TSystemSpooler>(std::make_unique<TCupsSpooler>(),
                                          std::make_unique<TPdfSpooler>(std::move(pdfFolder)));
}
