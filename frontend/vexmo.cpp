// The program's entry: reads HideTaskbar, starts the application "Quillmoor" with the system's
// printers and the built-in PDF printer, looks up the default browser, creates the main window
// (which prints the files named on the command line and then ends the program), the about box and
// the clipboard title dialog, and runs the message loop with the icon window on the desktop.
#include <stdlib.h>

#include <QtGlobal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/CommandLineRun.h"
#include "frontend/DesktopSession.h"
#include "frontend/TerminalProgress.h"
#include "frontend/about.h"
#include "frontend/main.h"
#include "frontend/openbrowser3.h"
#include "frontend/print_clipboard.h"
#include "jobs/PrintJobs.h"
#include "platform/CupsWatcher.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/Printers.h"
#include "platform/QtCanvas.h"
#include "platform/Spooler.h"
#include "platform/SystemSpooler.h"
#include "platform/WidgetsApplication.h"
#include "platform/WidgetsDialogs.h"
#include "printer/KwPrinters.h"
#include "settings/UConfig.h"
#include "settings/configForm.h"

namespace {

// Tells on standard output where each job of the built-in PDF printer went.
void ReportPdfFiles(const TPdfSpooler& pdf) {
  SetOnJobHandedOver([&pdf, reported = std::string()]() mutable {
    const std::string output = pdf.LastOutput();
    if (output.empty() || output == reported) return;
    reported = output;
    std::cout << "PDF: " << output << std::endl;
  });
}

// Qt's warnings (a missing runtime folder, a display that does not answer) are not for the user;
// its critical and fatal messages still are.
void QuietQtWarnings() {
  static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
  qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) standard(type, context, text);
      });
}

// Without XDG_RUNTIME_DIR Qt makes /tmp/runtime-<user> and leaves it behind; it gets a private
// folder instead, removed when the program ends.
class TRuntimeFolder {
 public:
  TRuntimeFolder() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmoor-runtime-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) return;
    Path = path;
    setenv("XDG_RUNTIME_DIR", Path.c_str(), 1);
  }
  ~TRuntimeFolder() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }

 private:
  std::string Path;
};

}  // namespace

int main(int argc, char** argv) {
  // The paths as the command line gives them, bytes untouched. Qt gets none of the arguments
  // ("vexmo -platform x" is not Qt's option but an unknown one).
  const bool japanese = JapaneseMessages();
  const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc}, japanese);
  if (const std::optional<int> status = AnswerAtOnce(commandLine, japanese)) return *status;
  const std::vector<std::string>& files = commandLine.Files;
  const bool listing = commandLine.Action == TCommandAction::ListPrinters;
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  const bool hideTaskbar = SettingsFile().ReadBool("Option", "HideTaskbar", false);

  QuietQtWarnings();
  const TRuntimeFolder runtime;
  TWidgetsApplication app(qtArgc, qtArgv);
  Application().Title = "Quillmoor";
  Application().OnException = ShowException;
  SetApplicationIdentity();
  LoadQtTranslations();
  if (files.empty() && !listing && app.Headless()) {
    std::cerr
        << "vexmo: ウィンドウを表示するディスプレイがありません。印刷するファイルを指定してください"
        << std::endl;
    return 1;
  }

  int status = 0;
  std::unique_ptr<TCupsWatcher> printerWatch;
  try {
    std::unique_ptr<TSystemSpooler> spooler = CreateSystemSpooler(ReadPdfFolder());
    PrepareCommandLineRun(commandLine, spooler->Pdf());
    ReportPdfFiles(spooler->Pdf());
    SetSpooler(std::move(spooler));
    InstallFontSubstitutes();
    InitializeOpenBrowser3();
    InitializeKwPrinters();
    if (const std::optional<int> ended = RunBeforePrinting(commandLine, japanese)) {
      status = *ended;
    } else {
      // The icon window runs for long: it follows printers added, removed or changed meanwhile.
      if (files.empty()) printerWatch = std::make_unique<TCupsWatcher>();

      if (!files.empty()) ShowProgressOnTerminal();
      Form1 = new TForm1(files, hideTaskbar);
      AboutBox = new TAboutBox();
      ClipboardPrintDialog = new TClipboardPrintDialog();
      // After an end request (printed files, no printer) the window would only flash up.
      if (!Application().Terminated()) Form1->show();
      status = app.Run();
      if (status == 0) status = Form1->ExitStatus();
    }
  } catch (const std::exception& e) {
    ShowException(e);
    status = 1;
  }

  printerWatch.reset();
  // The options dialog saves the settings when it goes; it needs the printer object for that.
  delete ClipboardPrintDialog;
  ClipboardPrintDialog = nullptr;
  delete AboutBox;
  AboutBox = nullptr;
  delete configForm;
  configForm = nullptr;
  delete Form1;
  Form1 = nullptr;
  FinalizeKwPrinters();
  FinalizeOpenBrowser3();
  SetPrinterObject(nullptr);
  SetOnJobHandedOver(nullptr);
  SetSpooler(nullptr);
  if (const int signal = Application().EndSignal()) return 128 + signal;
  return status;
}
