// What the tests on Qt share: the application object (made once per test program, as Qt
// needs one before fonts and printers), a private temporary folder per test with HOME and CUPS's
// client configuration pointed into it, and a way to run a command and read its output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/ScratchFolder.h"

// A scratch folder for one test, removed afterwards. HOME, XDG_CONFIG_HOME and CUPS_SERVERROOT
// point into it, so neither the user's nor the machine's settings are read, LPDEST and PRINTER are
// unset, and CUPS_SERVER names a socket where no server answers until a test sets its own; each
// variable gets its value back after the test.
class TTempFolderTest : public testing::Test {
 protected:
  TTempFolderTest();
  // Points libcups (and Qt's print support over it) at `server`.
  void UseCupsServer(const std::string& server);

  TScratchFolder Scratch;
  const std::string Dir = Scratch.Path().string();
};

// Writes `orientation` and `paper` into the current printer's settings, lets the driver merge
// them and hands them back to the platform printer, as the printer object does.
void ApplyToCurrentPrinter(std::int16_t orientation, std::int16_t paper);

// Runs `command` with sh and returns its standard output; `status` receives the exit status. When
// the program it starts (its first word, or the one after `timeout N`) is not installed, the test
// fails with "program not found: NAME" and the output is empty. A command still running after
// `timeoutSeconds` is ended with everything it started, and the test fails, naming it; `status`
// is then -1 (as it is for a command that ends with timeout's own status 124).
std::string RunCommand(const std::string& command, int* status = nullptr, int timeoutSeconds = 120);
// The command line form of `text` as one quoted shell word.
std::string ShellQuote(const std::string& text);
