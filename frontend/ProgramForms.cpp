/*
 * Wires the four forms together: the constructor creates the main window and gives it two
 * callbacks, through which that window has the dialogs made later in this same object.
 */
#include "frontend/ProgramForms.h"

#include <exception>

#include "frontend/about.h"
#include "frontend/main.h"
#include "frontend/print_clipboard.h"
#include "platform/Forms.h"
#include "preview/SampleSheet.h"
#include "settings/configForm.h"

TProgramForms::TProgramForms(std::vector<std::string> commandLine, bool previewFirst,
                             bool hideTaskbar)
    : MainForm(Form1),
      OptionsDialog(configForm),
      About(AboutBox),
      ClipboardDialog(ClipboardPrintDialog) {
  // Form1 is set only once the window's constructor has returned, so a callback run inside that
  // constructor still finds Form1 null.
  MainForm.Create(
      std::move(commandLine), previewFirst, hideTaskbar,
      [this] {
        OptionsDialog.Create();
        OptionsDialog.Get()->SetPreview(PreviewSampleSheet);
      },
      [this] { CreateMenuDialogs(); });
}

TProgramForms::~TProgramForms() = default;

void TProgramForms::CreateMenuDialogs() {
  // Create destroys any existing instance first, so these tests keep dialogs made earlier alive on
  // later calls.
  if (!About.Get()) About.Create();
  if (!ClipboardDialog.Get()) ClipboardDialog.Create();
}

TForm1& TProgramForms::MainWindow() const {
  return *MainForm.Get();
}

void TProgramForms::SaveSettings() {
  TconfigForm* options = OptionsDialog.Get();
  if (!options) return;
  try {
    options->FormDestroy();
  } catch (const std::exception& e) {
    Application().HandleException(e);
  }
}
