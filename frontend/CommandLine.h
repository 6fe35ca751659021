// vexmo's command line: the files to print and the options that change one run. Parsing is pure
// (no display, no printer), so that what a command line means can be tested on its own; the
// result is a plain value that the program carries out.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TPrintOptions;

// Settings for this run only: each one given replaces what vexmo.ini says, and none of them is
// ever written back.
struct TOneRunOptions {
  std::optional<bool> PrintLineNumber;
  std::optional<bool> PrintHeader;
  std::optional<bool> PrintFrameLine;
  std::optional<bool> SkipBlankLine;
  std::optional<bool> NewPageCharAvailable;
  std::optional<bool> poLandscape;
  std::optional<bool> NextFileWithNewSheet;
  std::optional<int> TabSpace;
  std::optional<int> FontSize;
  std::optional<std::string> FontName;  // UTF-8
  std::optional<int> PageMin;
  std::optional<int> PageMax;
  // A DMPAPER number; the printer object holds the paper, not the options record.
  std::optional<int> PaperSize;

  bool operator==(const TOneRunOptions&) const = default;
};

enum class TCommandAction { Print, Help, Version, ListPrinters, UsageError };

struct TCommandLine {
  TCommandAction Action = TCommandAction::Print;
  // The files in the order given, bytes exactly as in argv; "-" is standard input.
  std::vector<std::string> Files;
  // A printer to use instead of the default (UTF-8); "" for the default.
  std::string Printer;
  // A PDF file to write instead of printing; "-" is standard output.
  std::optional<std::string> Output;
  // The title standard input prints under (UTF-8).
  std::string StandardInputTitle = "stdin";
  // Content that does not look like text prints without the question.
  bool AnswerYes = false;
  // The files' sheets are shown in a preview window first, and print only from there.
  bool Preview = false;
  TOneRunOptions Options;
  // For UsageError: what was wrong, in the language of the messages.
  std::string Error;

  // True when anything but the file list was given for the print: the run is then no longer
  // one that the settings file may learn from.
  bool ChangesTheRun() const;
};

// `args`: the program's arguments after its name, as bytes. `japanese`: the language of the
// error text.
TCommandLine ParseCommandLine(const std::vector<std::string>& args, bool japanese);

// True when the locale's messages are Japanese (LC_ALL, else LC_MESSAGES, else LANG).
bool JapaneseMessages();

// The usage text of --help.
std::string HelpText(bool japanese);
// Name, version, and the versions of Qt and CUPS it was built with.
std::string VersionText();
// What standard error shows for a usage error: the error and where to read more.
std::string UsageErrorText(const std::string& error, bool japanese);

// The DMPAPER number of a paper name that --paper takes (A4, Letter, ...; any case); nullopt for
// other names.
std::optional<int> PaperNumber(const std::string& name);
// The name --paper takes for a DMPAPER number of those.
std::string PaperName(int number);

// Puts the one-run options into the record (the paper size goes to the printer elsewhere).
void ApplyOneRunOptions(const TOneRunOptions& options, TPrintOptions& record);

// Exit statuses of the program.
inline constexpr int kExitPrinted = 0;
inline constexpr int kExitNotAllPrinted = 1;
inline constexpr int kExitUsage = 2;

// The preview closed without printing: a script tells it from a print, as nothing was printed.
inline constexpr int kExitPreviewClosed = kExitNotAllPrinted;
// What standard error says then, in the language of the messages.
std::string PreviewClosedText(bool japanese);
// The usage error of --preview without a display; `displayNamed`: DISPLAY or WAYLAND_DISPLAY is
// set, but it cannot be opened.
std::string PreviewWithoutDisplayError(bool displayNamed, bool japanese);
