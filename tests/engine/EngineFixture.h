// A print engine on the fake spooler: one landscape printer of 7000 x 4800 pixels at 600 dpi, the
// default options, the print font at 7 points (height -58) and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/UPrint.h"
#include "engine/UTimeString.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "tests/support/FakeSpooler.h"

// The tests run in a German locale (short dates "dd.MM.yy"), set before Qt first reads it.
class TLocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setenv("LC_ALL", "de_DE.UTF-8", 1); }
};
inline ::testing::Environment* const kLocaleEnvironment =
    ::testing::AddGlobalTestEnvironment(new TLocaleEnvironment);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintOptions().Reset();
    TFakePrinter printer;
    printer.Name = "Fake";
    printer.Orientation = DMORIENT_LANDSCAPE;
    Fake->Printers = {printer};
    Fake->Default = "Fake";
    InitializeKwPrinters();
    PreviousClock =
        SetDateTimeClock([] { return QDateTime(QDate(2024, 3, 9), QTime(23, 59, 58)); });
    SetPrintFont();
  }
  void TearDown() override {
    KwPrinter->Abort();
    FinalizeKwPrinters();
    SetDateTimeClock(std::move(PreviousClock));
    PrintOptions().Reset();
  }

  // The print font onto the printer's canvas, as job set-up copies it.
  void SetPrintFont() {
    TCanvas& canvas = KwPrinter->Canvas();
    canvas.Font.Size = PrintOptions().FontSize;
    canvas.Font.Name = PrintOptions().FontName;
    canvas.Font.Pitch = PrintOptions().FontPitch;
  }

  // Opens a job as job set-up does: BeginDoc, the print font, the geometry, a fresh page state.
  void BeginJob(int documentCount = 1, const std::string& title = "job") {
    KwPrinter->BeginDoc(title);
    SetPrintFont();
    Engine.ComputeGeometry();
    Engine.CheckGeometry();
    TPageState& s = Engine.PageState;
    s.DocumentCount = documentCount;
    s.LineNumber = s.PageNumber = 0;
    s.FirstPageOfJob = true;
    s.JobHasPage = false;
    s.OnRightHalf = false;
  }

  TFakePrinter& ThePrinter() { return Fake->Printers[0]; }
  TRecordingDevice& Recorder() { return Fake->Recorder; }
  std::vector<TRecordedCall> TextOuts() { return Recorder().Of(TCallKind::TextOut); }

  TFakeSpoolerGuard Fake;
  TPrintEngine Engine;
  TDateTimeClock PreviousClock;
};

// `count` source lines "L1", "L2", ... joined by CR LF.
inline std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + (i < count ? "\r\n" : "");
  return text;
}

// With the default geometry a logical page holds 75 lines of height 58.
inline constexpr int kLinesPerPage = 75;
