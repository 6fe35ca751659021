// The program's forms: the main window, the options dialog that the main window's creation makes,
// the about box and the clipboard title dialog. They are made in that order and go in the reverse
// one; while each exists, its program-wide name (Form1, configForm, AboutBox,
// ClipboardPrintDialog) points at it. The program and the tests of its windows both use this, so
// the order is kept in one place.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TAboutBox;
class TClipboardPrintDialog;
class TForm1;
class TconfigForm;

// Owns one form and points its program-wide name at it while it exists; the name is cleared before
// the form goes, so nothing reaches a form half destroyed.
template <typename TForm>
class TProgramForm {
 public:
  explicit TProgramForm(TForm*& name) : Name(name) {}
  ~TProgramForm() { Reset(); }
  TProgramForm(const TProgramForm&) = delete;
  TProgramForm& operator=(const TProgramForm&) = delete;

  template <typename... TArgs>
  void Create(TArgs&&... args) {
    Reset();
    Form = std::make_unique<TForm>(std::forward<TArgs>(args)...);
    Name = Form.get();
  }
  void Reset() {
    Name = nullptr;
    Form.reset();
  }
  TForm* Get() const { return Form.get(); }

 private:
  TForm*& Name;
  std::unique_ptr<TForm> Form;
};

class TProgramForms {
 public:
  // Creates Form1 with the files of the command line and the HideTaskbar option as the start read
  // it (its creation makes configForm and prints the files), then AboutBox and
  // ClipboardPrintDialog.
  TProgramForms(std::vector<std::string> commandLine, bool hideTaskbar);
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
  TProgramForm<TForm1> MainForm;
  TProgramForm<TconfigForm> OptionsDialog;
  TProgramForm<TAboutBox> About;
  TProgramForm<TClipboardPrintDialog> ClipboardDialog;
};
