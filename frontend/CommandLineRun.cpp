/*
 * Carries out a parsed command line in stages: answers that need no printer, then choices handed
 * to the spooler and settings code, then checks that query the printer. An exit status returned
 * from a stage ends the program, and nullopt lets it go on. KwPrinter has to exist by the last
 * stage and by the time the function given to SetOneRunSettings runs, but not while that function
 * is being handed over.
 */
#include "frontend/CommandLineRun.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "jobs/SourceFile.h"
#include "printer/KwPrinters.h"
#include "printer/Spooler.h"
#include "printing/CupsSpooler.h"
#include "printing/PdfSpooler.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"

namespace {

// The paper names a printer offers, joined by ", ".
std::string PaperNames(TSpooler& spooler, const std::string& printer) {
  std::string driver, port;
  try {
    spooler.GetDriverAndPort(printer, driver, port);
  } catch (const std::exception&) {
    // A printer whose driver and port cannot be found keeps its line in the list, with an empty
    // paper column.
    return "";
  }
  std::vector<std::uint16_t> numbers;
  std::vector<std::string> names;
  spooler.PaperList(printer, port, nullptr, numbers, names);
  std::string joined;
  // The separator goes in only once something is joined, so A4 and Letter give "A4, Letter" and no
  // names give "".
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// One printer a line: name, the default mark, paper sizes; separated by tabs.
int ListPrinters(bool japanese) {
  TSpooler& spooler = Spooler();
  std::string defaultName;
  try {
    defaultName = spooler.DefaultPrinterName();
  } catch (const std::exception& e) {
    // A failed lookup leaves defaultName empty and the listing continues, still ending with
    // kExitPrinted.
    std::cerr << "vexmo: " << e.what() << std::endl;
  }
  for (const TPrinterInfo& printer : spooler.EnumPrinters()) {
    if (printer.Attributes & PRINTER_ATTRIBUTE_HIDDEN) continue;
    std::cout << printer.Name << '\t'
              << (printer.Name == defaultName ? (japanese ? "既定" : "default") : "") << '\t'
              << PaperNames(spooler, printer.Name) << '\n';
  }
  std::cout.flush();
  return kExitPrinted;
}

// Whether the printer that will print offers the paper `number`; true when there is no printer
// to ask, which the start reports on its own.
bool PaperOffered(int number) {
  try {
    KwPrinter->SetIndex(-1);
  } catch (const std::exception&) {
    return true;
  }
  // All three must hold: a printer whose paper size cannot be set, or whose paper list is not
  // known, counts as not offering the paper.
  return (KwPrinter->GetSupportedSettings() & kPaperSizeSettable) &&
         (KwPrinter->GetAvailableInfo() & kPaperListKnown) && KwPrinter->HasPaperSizeNumber(number);
}

}  // namespace

std::optional<int> AnswerAtOnce(const TCommandLine& commandLine, bool japanese) {
  switch (commandLine.Action) {
    case TCommandAction::Help:
      std::cout << HelpText(japanese) << std::flush;
      return kExitPrinted;
    case TCommandAction::Version:
      std::cout << VersionText() << std::flush;
      return kExitPrinted;
    case TCommandAction::UsageError:
      std::cerr << UsageErrorText(commandLine.Error, japanese) << std::flush;
      return kExitUsage;
    // Both need the printer, so they pass through here; RunBeforePrinting answers ListPrinters.
    case TCommandAction::Print:
    case TCommandAction::ListPrinters:
      break;
  }
  return std::nullopt;
}

void PrepareCommandLineRun(const TCommandLine& commandLine, TPdfSpooler& pdf) {
  // Output is tested first, so a Printer given along with it has no effect here.
  if (commandLine.Output) {
    pdf.WriteJobsTo(*commandLine.Output);
    NamePrinterOnCommandLine(kPdfPrinterName);
  } else if (!commandLine.Printer.empty()) {
    NamePrinterOnCommandLine(commandLine.Printer);
  }
  for (const std::string& file : commandLine.Files)
    if (file == "-") SetStandardInputTitle(commandLine.StandardInputTitle);
  // The preview loads the files, and its print loads them again.
  SetStandardInputLoadedTwice(commandLine.Preview);
  SetNonTextPrintsUnasked(commandLine.AnswerYes);
  if (!commandLine.ChangesTheRun()) return;
  // The options are captured by value, so the function does not depend on commandLine still being
  // alive when it runs.
  SetOneRunSettings([options = commandLine.Options] {
    ApplyOneRunOptions(options, PrintOptions());
    // Without a settable paper size the printer is left untouched, while the other options still
    // reach the record.
    if (options.PaperSize && (KwPrinter->GetSupportedSettings() & kPaperSizeSettable)) {
      KwPrinter->SetPaperSizeNumber(*options.PaperSize);
      KwPrinter->ApplySettings();
    }
  });
}

std::optional<int> RunBeforePrinting(const TCommandLine& commandLine, bool japanese) {
  if (commandLine.Action == TCommandAction::ListPrinters) return ListPrinters(japanese);
  const std::optional<int> paper = commandLine.Options.PaperSize;
  // With no paper size given, PaperOffered is not called and the printer's index stays as it was.
  if (paper && !PaperOffered(*paper)) {
    const std::string printer = Spooler().DefaultPrinterName();
    std::cerr << "vexmo: "
              << (japanese ? "プリンター「" + printer + "」には用紙 " + PaperName(*paper) +
                                 " がありません"
                           : "the printer '" + printer + "' has no paper " + PaperName(*paper))
              << std::endl;
    return kExitNotAllPrinted;
  }
  return std::nullopt;
}
