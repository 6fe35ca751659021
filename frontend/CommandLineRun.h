// Carrying out a parsed command line around the print of its files: the printer or output file,
// standard input, the question for non-text content, the settings of this run, and the answers
// that end the program before anything prints.
#pragma once

#include <optional>

#include "frontend/CommandLine.h"

class TPdfSpooler;

// Help, the version or a usage error: the answer on standard output or standard error and the
// exit status. nullopt when the program goes on.
std::optional<int> AnswerAtOnce(const TCommandLine& commandLine, bool japanese);

// Before the printer object chooses its printer: `pdf` is the built-in PDF printer of the spooler
// about to be installed.
void PrepareCommandLineRun(const TCommandLine& commandLine, TPdfSpooler& pdf);

// Once the printer object exists: the printer list, or a paper the printer does not offer. The
// exit status when the program ends here, nullopt when it goes on to print.
std::optional<int> RunBeforePrinting(const TCommandLine& commandLine, bool japanese);
