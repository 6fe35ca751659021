// The settings file in a fresh temporary folder, the options at their defaults, and the printer
// object on a fake spooler with one capable printer "P" (orientation and paper size settable;
// papers A4, A3, Letter; A4 current) selected as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "tests/support/FakeSpooler.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScratchFolder.h"

class TSettingsFixture : public ::testing::Test {
 protected:
  TSettingsFixture() {
    TFakePrinter printer;
    printer.Name = "P";
    Fake->Printers = {printer};
    Fake->Default = "P";
  }

  // Derived fixtures change Fake->Printers before this runs.
  void SetUp() override {
    PrintOptions().Reset();
    InitializeKwPrinters();
    if (!Fake->Printers.empty()) KwPrinter->SetIndex(-1);
  }

  void TearDown() override {
    FinalizeKwPrinters();
    PrintOptions().Reset();
  }

  // A system without any printer, from now on.
  void NoPrinters() {
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    Fake->Printers.clear();
    Fake->Default.clear();
    InitializeKwPrinters();
  }

  TFakeSpoolerGuard Fake;
  TScratchFolder Temp;
  std::string IniPath = (Temp.Path() / "vexmo.ini").string();
  TScopedOverride<SetSettingsFileName> SettingsFile{IniPath};
};
