// The program's run, owned by one object: what the start makes is held in members declared in the
// order of the start, so the end takes it down in the reverse order; the settings are saved once,
// explicitly, before anything goes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/ProgramForms.h"
#include "frontend/ProgramInstance.h"
#include "platform/WidgetsApplication.h"
#include "printer/KwPrinters.h"
#include "printing/CupsWatcher.h"

// Without XDG_RUNTIME_DIR Qt makes /tmp/runtime-<user> and leaves it behind; the program gets a
// private folder instead, removed when it ends.
class TRuntimeFolder {
 public:
  TRuntimeFolder();
  ~TRuntimeFolder();
  TRuntimeFolder(const TRuntimeFolder&) = delete;
  TRuntimeFolder& operator=(const TRuntimeFolder&) = delete;

 private:
  std::string Path;
};

// A step of the start whose undoing belongs to the end: runs `start` when made and `stop` (if any)
// when it goes. A start that raises leaves nothing to stop.
class TStartStep {
 public:
  TStartStep(const std::function<void()>& start, std::function<void()> stop);
  ~TStartStep();
  TStartStep(const TStartStep&) = delete;
  TStartStep& operator=(const TStartStep&) = delete;

 private:
  std::function<void()> Stop;
};

class TVexmoProgram {
 public:
  // `programPath`: the executable as started (argv[0]). `commandLine`: what to do, with the paths
  // to print, bytes untouched; with none the icon window runs until the user ends it. `japanese`:
  // the language of its messages. Reads HideTaskbar and starts the application object "Quillmoor".
  TVexmoProgram(char* programPath, TCommandLine commandLine, bool japanese);
  ~TVexmoProgram();
  TVexmoProgram(const TVexmoProgram&) = delete;
  TVexmoProgram& operator=(const TVexmoProgram&) = delete;

  // Starts the printers and the windows (printing the files), runs the message loop and saves the
  // settings. Returns the exit status: the main window's after a start with files, 1 when the
  // start failed or there are no files and no display, 128 + the signal after an end signal.
  int Run();

 private:
  // The exit status when the run ends before anything prints (the printer list, a paper the
  // printer does not offer), nullopt when the windows run.
  std::optional<int> Start();
  void End();

  TCommandLine CommandLine;
  bool Japanese;
  const std::vector<std::string>& Files = CommandLine.Files;
  bool HideTaskbar;
  // Qt gets the program's name only: no argument is Qt's ("vexmo -platform x" is an unknown
  // option). QApplication keeps a reference to the count.
  int QtArgc = 1;
  char* QtArgv[2];

  TStartStep QtWarnings;
  TRuntimeFolder Runtime;
  TWidgetsApplication App;
  std::optional<TStartStep> Spooler;
  std::optional<TStartStep> Browser;
  // The platform's printer device under the printer object, made at its first use.
  std::optional<TStartStep> PrinterDevice;
  TProgramInstance<TKwPrinter> PrinterObject{KwPrinter};
  std::optional<TCupsWatcher> PrinterWatch;
  std::optional<TProgramForms> Forms;
};
