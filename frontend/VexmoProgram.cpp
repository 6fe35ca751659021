#include "frontend/VexmoProgram.h"

#include <stdlib.h>

#include <QtGlobal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "frontend/CommandLineRun.h"
#include "frontend/DesktopSession.h"
#include "frontend/TerminalProgress.h"
#include "frontend/main.h"
#include "frontend/openbrowser3.h"
#include "jobs/PrintJobs.h"
#include "platform/FontMemory.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/QtCanvas.h"
#include "platform/WidgetsDialogs.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printer/Spooler.h"
#include "printing/SystemSpooler.h"
#include "settings/UConfig.h"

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

// The system's printers and the built-in PDF printer, whose jobs are reported, set up for the
// printer or output file `commandLine` names.
void InstallSystemSpooler(const TCommandLine& commandLine) {
  std::unique_ptr<TSystemSpooler> spooler = CreateSystemSpooler(ReadPdfFolder());
  PrepareCommandLineRun(commandLine, spooler->Pdf());
  ReportPdfFiles(spooler->Pdf());
  SetSpooler(SpoolerOver(std::move(spooler)));
}

void RemoveSystemSpooler() {
  SetOnJobHandedOver(nullptr);
  SetSpooler(nullptr);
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

}  // namespace

TRuntimeFolder::TRuntimeFolder() {
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  if (given && *given) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmoor-runtime-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return;
  Path = path;
  setenv("XDG_RUNTIME_DIR", Path.c_str(), 1);
}

TRuntimeFolder::~TRuntimeFolder() {
  std::error_code ignored;
  if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
}

TStartStep::TStartStep(const std::function<void()>& start, std::function<void()> stop)
    : Stop(std::move(stop)) {
  start();
}

TStartStep::~TStartStep() {
  if (Stop) Stop();
}

TVexmoProgram::TVexmoProgram(char* programPath, TCommandLine commandLine, bool japanese)
    : CommandLine(std::move(commandLine)),
      Japanese(japanese),
      // The one setting read before the application object exists.
      HideTaskbar(SettingsFile().ReadBool("Option", "HideTaskbar", false)),
      QtArgv{programPath, nullptr},
      // Silenced for the whole process: Qt may still warn while it goes.
      QtWarnings(QuietQtWarnings, {}),
      App(QtArgc, QtArgv) {
  Application().Title = "Quillmoor";
  Application().OnException = ShowException;
  SetApplicationIdentity();
  LoadQtTranslations();
}

TVexmoProgram::~TVexmoProgram() = default;

int TVexmoProgram::Run() {
  const bool listing = CommandLine.Action == TCommandAction::ListPrinters;
  if (CommandLine.Preview && !listing && App.Headless()) {
    std::cerr << UsageErrorText(PreviewWithoutDisplayError(HasDisplay(), Japanese), Japanese)
              << std::flush;
    return kExitUsage;
  }
  if (Files.empty() && !listing && App.Headless()) {
    std::cerr
        << "vexmo: ウィンドウを表示するディスプレイがありません。印刷するファイルを指定してください"
        << std::endl;
    return 1;
  }
  int status = 0;
  try {
    if (const std::optional<int> ended = Start()) {
      status = *ended;
    } else {
      status = App.Run();
      if (status == 0) status = Forms->MainWindow().ExitStatus();
      if (Forms->MainWindow().PreviewClosed() && !Application().EndSignal())
        std::cerr << PreviewClosedText(Japanese) << std::flush;
    }
  } catch (const std::exception& e) {
    ShowException(e);
    status = 1;
  }
  End();
  if (const int signal = Application().EndSignal()) return 128 + signal;
  return status;
}

std::optional<int> TVexmoProgram::Start() {
  Spooler.emplace([this] { InstallSystemSpooler(CommandLine); }, RemoveSystemSpooler);
  // A print without a window opens its fonts as the last run found them; a window may list them
  // all (the font dialog) or show text in the desktop's fonts.
  if (!Files.empty() && !CommandLine.Preview && App.Headless()) OpenRememberedFonts();
  InstallFontSubstitutes();
  Browser.emplace(InitializeOpenBrowser3, FinalizeOpenBrowser3);
  PrinterDevice.emplace([] {}, [] { SetPrinterObject(nullptr); });
  PrinterObject.Create();
  if (const std::optional<int> ended = RunBeforePrinting(CommandLine, Japanese)) return ended;
  if (Files.empty())  // The icon window runs for long: it follows printers changed meanwhile.
    PrinterWatch.emplace([] {
      if (KwPrinter) KwPrinter->PrintersChanged();
    });
  else
    ShowProgressOnTerminal();
  Forms.emplace(Files, CommandLine.Preview, HideTaskbar);
  // After an end request (printed files, no printer) the window would only flash up.
  if (!Application().Terminated()) Forms->MainWindow().show();
  return std::nullopt;
}

void TVexmoProgram::End() {
  // The message loop has ended: no printer change is followed while the settings are saved.
  PrinterWatch.reset();
  if (Forms) Forms->SaveSettings();
  RememberFontsUsed();
}
