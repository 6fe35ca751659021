// Runs the program as a user would: a copy of vexmo in a scratch folder with its vexmo.ini beside
// it, no display, HOME and the XDG folders in the scratch folder, no CUPS server unless a test
// names one, and a bound on the time it may take.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

struct TRunResult {
  int Status = -1;  // the exit status; -1 when it did not end in time or died of a signal
  std::string Out;
  std::string Err;
};

// Runs `program` with `args` (raw bytes) in `folder` with exactly `environment`; it is killed
// after `timeoutSeconds`. `started`, when given, learns the process id as soon as it runs.
TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder,
                      const std::map<std::string, std::string>& environment,
                      int timeoutSeconds = 120,
                      const std::function<void(pid_t)>& started = nullptr);

// As RunProgram, with standard error on a new pseudo-terminal that is the program's controlling
// terminal; Err is what the terminal showed. `shown`, when given, learns what the terminal has
// shown so far whenever more has come, and the terminal's master side, on which it may type
// ("\x03" is Ctrl-C).
TRunResult RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::map<std::string, std::string>& environment,
                                const std::function<void(const std::string&, int)>& shown = nullptr,
                                int timeoutSeconds = 120);

// pdfinfo's page count and title of a PDF file; -1 pages when it is no PDF.
int PdfPages(const std::filesystem::path& pdf);
std::string PdfTitle(const std::filesystem::path& pdf);
// pdftotext's text of a PDF file, in reading order.
std::string PdfText(const std::filesystem::path& pdf);
// The page size pdfinfo reports ("842 x 595 pts (A4)").
std::string PdfPageSize(const std::filesystem::path& pdf);
// Dark pixels of the first page rendered in grey at a low resolution; `folder` holds the picture
// for a moment.
long DarkPixels(const std::filesystem::path& pdf, const std::filesystem::path& folder);

class VexmoTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes the settings file beside the program: `lines` below the sections they name, e.g.
  // {"[Option]", "NextFileWithNewSheet=0"}. The PDF folder is always set.
  void Settings(const std::vector<std::string>& lines);
  // Writes a file into the files folder and returns its path.
  std::string File(const std::string& name, const std::string& bytes);
  // Runs vexmo with `args` in `folder` (the files folder when empty).
  TRunResult Vexmo(const std::vector<std::string>& args, std::filesystem::path folder = {});
  // Runs vexmo with `args`, and sends it `signal` once `ready(pid)` holds (checked every few
  // milliseconds while it runs).
  TRunResult VexmoSignalled(const std::vector<std::string>& args, int signal,
                            const std::function<bool(pid_t)>& ready);
  // True while a job of the built-in PDF printer is being written.
  bool PdfJobInProgress() const;
  // The PDF files in the PDF folder, by name.
  std::vector<std::filesystem::path> Pdfs() const;
  // Starts a private CUPS server (root only) whose queue QmPdf is the default, and points the
  // environment at it; its folder is Server. StopPrivateCupsd ends it.
  void StartPrivateCupsd();
  void StopPrivateCupsd();

  TScratchFolder Scratch;
  std::filesystem::path Program, Files, PdfFolder;
  std::map<std::string, std::string> Environment;
  std::string Server;
};
