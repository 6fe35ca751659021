// The program's forms: the main window, the options dialog that the main window's creation makes,
// the about box and the clipboard title dialog, which the menu makes when it first opens one of
// them. They go in the reverse order; while each exists, its program-wide name (Form1,
// configForm, AboutBox, ClipboardPrintDialog) points at it. The program and the tests of its
// windows both use this, so the order is kept in one place.
#pragma once

#include <string>
#include <vector>

#include "frontend/ProgramInstance.h"

class TAboutBox;
class TClipboardPrintDialog;
class TForm1;
class TconfigForm;

class TProgramForms {
 public:
  // Creates Form1 with the files of the command line, whether they are previewed first, and the
  // HideTaskbar option as the start read it (its creation makes configForm and prints the files).
  // AboutBox and ClipboardPrintDialog come when the menu first asks for them: most runs, and every
  // run with files, never do.
  TProgramForms(std::vector<std::string> commandLine, bool previewFirst, bool hideTaskbar);
  ~TProgramForms();
  TProgramForms(const TProgramForms&) = delete;
  TProgramForms& operator=(const TProgramForms&) = delete;

  TForm1& MainWindow() const;

  // The options dialog's end (FormDestroy): writes every option into the settings file. The
  // program calls it once, at its end, while its windows and error box still work: a save that
  // fails is shown in the application's error box. Nothing to save when the main window's
  // creation stopped before it made the options dialog.
  void SaveSettings();

 private:
  void CreateMenuDialogs();

  TProgramInstance<TForm1> MainForm;
  TProgramInstance<TconfigForm> OptionsDialog;
  TProgramInstance<TAboutBox> About;
  TProgramInstance<TClipboardPrintDialog> ClipboardDialog;
};
