/*
 * Runs the tests inside one Qt application, by default offscreen, and gives them isolated printing
 * and a bounded shell. The environment object registers itself during static initialization, so no
 * test has to create the application. The fixture changes variables through its scratch folder,
 * which restores them. RunCommand first checks the program by name, then runs the quoted command
 * under timeout and drains its output.
 */
#include "tests/support/QtTestEnvironment.h"

#include <cups/cups.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/QtCanvas.h"
#include "printer/Printers.h"
#include "printer/Spooler.h"
#include "tests/support/Programs.h"

namespace {

class TQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // The 0 keeps a platform already set in the environment; Qt reads the variable while the
    // application is constructed, so this comes first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App = std::make_unique<QGuiApplication>(Argc, Argv);
    InstallFontSubstitutes();
  }
  void TearDown() override { App.reset(); }

 private:
  // QGuiApplication keeps referring to the count and the array, so they are members declared
  // before App and outlive it.
  int Argc = 1;
  char Name[16] = "quillmoor_tests";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QGuiApplication> App;
};

[[maybe_unused]] testing::Environment* const QtEnvironment =
    testing::AddGlobalTestEnvironment(new TQtEnvironment);

// The next shell word of `command` from `at` on; a word in single quotes loses them.
std::string NextWord(const std::string& command, std::size_t& at) {
  at = command.find_first_not_of(' ', at);
  if (at == std::string::npos) return "";
  const bool quoted = command[at] == '\'';
  // A quote moves the start by one: in `'a b' c` from 0 the word runs from 1 to 4 and `at` becomes
  // 5, past the closing quote.
  const std::size_t start = at + quoted;
  const std::size_t end = command.find(quoted ? '\'' : ' ', start);
  at = end == std::string::npos ? command.size() : end + quoted;
  return command.substr(start, end - start);
}

// The program a command line runs: its first word, or the one `timeout SECONDS` runs.
std::string CommandProgram(const std::string& command) {
  std::size_t at = 0;
  std::string program = NextWord(command, at);
  if (program == "timeout") {
    // Only moves `at` past the seconds.
    NextWord(command, at);
    program = NextWord(command, at);
  }
  return program;
}

}  // namespace

TTempFolderTest::TTempFolderTest() {
  for (const char* sub : {"home", "config", "cups"})
    std::filesystem::create_directory(Scratch / sub);
  Scratch.SetEnv("HOME", Scratch / "home");
  Scratch.SetEnv("XDG_CONFIG_HOME", Scratch / "config");
  Scratch.SetEnv("CUPS_SERVERROOT", Scratch / "cups");
  Scratch.SetEnv("LPDEST", std::nullopt);
  Scratch.SetEnv("PRINTER", std::nullopt);
  UseCupsServer(Scratch / "no-cups.sock");
}

void TTempFolderTest::UseCupsServer(const std::string& server) {
  Scratch.SetEnv("CUPS_SERVER", server);
  // libcups keeps the server it first used; make it read the variable again.
  cupsSetServer(nullptr);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes the word, adds an escaped quote
  // and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunCommand(const std::string& command, int* status, int timeoutSeconds) {
  std::string output;
  // Set first, so that a missing program or a failed popen leaves -1.
  if (status) *status = -1;
  if (!ProgramFound(CommandProgram(command))) return output;
  // timeout ends the command's whole process group when the time is up, so the pipe's writers
  // are gone too and the read below ends.
  const std::string bounded =
      "timeout " + std::to_string(timeoutSeconds) + " sh -c " + ShellQuote(command) + " </dev/null";
  FILE* pipe = popen(bounded.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  // Reads to the end before pclose, since a command facing a full pipe would block.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int rc = pclose(pipe);
  constexpr int kTimedOut = 124;
  const int exitStatus = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (exitStatus == kTimedOut)
    ADD_FAILURE() << "did not end within " << timeoutSeconds << " s: " << command;
  if (status) *status = exitStatus == kTimedOut ? -1 : exitStatus;
  return output;
}

void ApplyToCurrentPrinter(std::int16_t orientation, std::int16_t paper) {
  TPrinter& printer = Printer();
  std::string device, driver, port;
  THGlobal devMode;
  printer.GetPrinter(device, driver, port, devMode);
  TDevMode head = ReadDevMode(GlobalLock(devMode));
  head.dmOrientation = orientation;
  head.dmPaperSize = paper;
  WriteDevMode(GlobalLock(devMode), head);
  // A failure returns from this function only, before SetPrinter; the calling test goes on.
  ASSERT_GT(
      Spooler().DocumentProperties(*Spooler().OpenPrinter(device), device, GlobalLock(devMode)), 0);
  printer.SetPrinter(device, driver, port, devMode);
}
