// Print requests on the fake spooler: one printer of 7000 x 4800 pixels in landscape at 600 dpi
// with the default options (75 lines of the 7-point font to a logical page), files in a scratch
// folder, and message dialogs answered by script and recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/UPrint.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "tests/support/FakePage.h"
#include "tests/support/FakeSpooler.h"
#include "tests/support/RecordedDialogs.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScratchFolder.h"

// One job as the spooler saw it.
struct TSpooledJob {
  std::string Title;
  int Sheets = 0;
  bool Ended = false;
  bool Aborted = false;
  bool operator==(const TSpooledJob&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TSpooledJob& job) {
  return out << '"' << job.Title << "\" sheets " << job.Sheets << (job.Ended ? " ended" : "")
             << (job.Aborted ? " aborted" : "");
}

// A printer of the fixture's kind named `name`.
inline TFakePrinter MakePrinter(const std::string& name) {
  TFakePrinter printer;
  printer.Name = name;
  printer.Orientation = DMORIENT_LANDSCAPE;
  return printer;
}

class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintOptions().Reset();
    Fake->Printers = {MakePrinter("Fake")};
    Fake->Default = "Fake";
    InitializeKwPrinters();
  }
  void TearDown() override {
    Application().OnProcessMessages = nullptr;
    Application().OnException = nullptr;
    KwPrinter->Abort();
    FinalizeKwPrinters();
    PrintOptions().Reset();
  }

  // Writes `bytes` to `name` in the scratch folder and returns its path.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = Scratch.Path() / name;
    WriteFileBytes(path, bytes);
    return path.string();
  }
  std::string Missing(const std::string& name) { return (Scratch.Path() / name).string(); }

  // A text that fills `pages` logical pages: full pages and a few lines on the last.
  static std::string Pages(int pages) {
    std::string text;
    const int lines = (pages - 1) * kLinesPerPage + 3;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
  }

  std::vector<TSpooledJob> Jobs() {
    std::vector<TSpooledJob> jobs;
    for (const TRecordedCall& call : Fake->Recorder.Calls) {
      if (call.Kind == TCallKind::StartDoc) jobs.push_back({call.Text});
      if (jobs.empty()) continue;
      if (call.Kind == TCallKind::StartPage) ++jobs.back().Sheets;
      if (call.Kind == TCallKind::EndDoc) jobs.back().Ended = true;
      if (call.Kind == TCallKind::AbortDoc) jobs.back().Aborted = true;
    }
    return jobs;
  }
  // The texts drawn in the header bands, in drawing order.
  std::vector<std::string> HeaderTexts() {
    std::vector<std::string> texts;
    for (const TRecordedCall& call : Fake->Recorder.Of(TCallKind::TextOut))
      if (call.Y == kHeaderY) texts.push_back(call.Text);
    return texts;
  }
  // The page labels of the headers ("Page1", ...), in drawing order.
  std::vector<std::string> PageLabels() {
    std::vector<std::string> labels;
    for (const std::string& text : HeaderTexts())
      if (text.rfind("Page", 0) == 0) labels.push_back(text);
    return labels;
  }

  TFakeSpoolerGuard Fake;
  TScratchFolder Scratch;
  std::vector<TShownDialog> Dialogs;
  TModalResult Answer = mrNo;
  TScopedOverride<SetMessageDlgHandler> AnswerDialogs{RecordDialogs(Dialogs, Answer)};
};
