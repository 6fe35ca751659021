// The main window: its creation selects the printer, restores the window's place, creates the
// options dialog and prints the files named on the command line; and the print command for lists
// of files.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class TForm1 : public QWidget {
 public:
  // `commandLine`: the program's arguments after its name (paths, as raw bytes). `hideTaskbar`:
  // the HideTaskbar option as the start read it. Runs FormCreate; what it raises goes to the
  // application's error box.
  TForm1(std::vector<std::string> commandLine, bool hideTaskbar);

  void FormCreate();

  // The program's exit status after a start with files: 0 when every file printed, 1 when one
  // did not (skipped, or the request failed), 2 when there was no default printer.
  int ExitStatus() const { return Status; }

 private:
  friend class Form1Test;

  // Prints `list` as one command: with `confirm` the question before and the completion message
  // after. A command that arrives while another prints waits for it. True when the list was
  // printed now and every file of it printed.
  bool PrintFileList(const std::vector<std::string>& list, bool confirm);

  std::vector<std::string> CommandLine;
  // Taken over by the window when it is built: no taskbar button while set at start.
  bool HideTaskbar;
  // The check marks of the double-size and always-on-top menu items.
  bool ChangeSizeChecked = false;
  bool StayOnTopChecked = false;
  int Status = 0;
};

extern TForm1* Form1;
