// Progress of command-line printing on a terminal: one line per file that rewrites itself while
// the file prints (place in the list, name, pages, sheets, percent of its text) and ends with the
// file's totals; a stopped request ends its line with a note. Nothing is written when standard
// error is not a terminal, so logs and pipes see only the program's usual lines.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "jobs/PrintProgress.h"

class TTerminalProgress {
 public:
  // Milliseconds on a steady clock.
  using TClock = std::function<std::int64_t()>;
  // The terminal's width in columns.
  using TColumns = std::function<int()>;

  TTerminalProgress(std::ostream& out, TClock clock, TColumns columns);

  void Report(const TPrintProgress& progress);

 private:
  // Writes `text` over the open line; `final` ends the line.
  void Show(const std::string& text, bool final);

  std::ostream& Out;
  TClock Clock;
  TColumns Columns;
  bool LineOpen = false;
  std::int64_t LastShown = 0;
  int SheetsBeforeFile = 0;  // sheets of the request when the current file began
  int CurrentFile = 0;
};

// The line's text for `progress`, the name cut from its front so that the text takes at most
// `columns` columns (a character from U+1100 up counts two).
std::string TerminalProgressText(const TPrintProgress& progress, int fileSheets, int columns,
                                 bool done);

// When standard error is a terminal, shows the progress of every request there from now on.
void ShowProgressOnTerminal();
