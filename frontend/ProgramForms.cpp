#include "frontend/ProgramForms.h"

#include <exception>

#include "frontend/about.h"
#include "frontend/main.h"
#include "frontend/print_clipboard.h"
#include "platform/Forms.h"
#include "platform/WidgetsApplication.h"
#include "settings/configForm.h"

TProgramForms::TProgramForms(std::vector<std::string> commandLine, bool previewFirst,
                             bool hideTaskbar)
    : MainForm(Form1),
      OptionsDialog(configForm),
      About(AboutBox),
      ClipboardDialog(ClipboardPrintDialog) {
  MainForm.Create(std::move(commandLine), previewFirst, hideTaskbar,
                  [this] { OptionsDialog.Create(); });
  // Files printed without a display end the run with no window, tray or menu to open these from.
  if (Application().Terminated() && !HasDisplay()) return;
  About.Create();
  ClipboardDialog.Create();
}

TProgramForms::~TProgramForms() = default;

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
