/*
 * Plays a user on the printer setup dialog over a fake spooler and checks what confirming,
 * cancelling and a refusing driver leave behind. Two states matter: the device and settings block
 * of the printer object, read with CurrentDevice and LiveDevMode, and the settings copy in
 * KwPrinter, whose edits reach that block only through ApplySettings. Confirming has to write the
 * first and take the second anew, while cancelling has to leave both alone. The fake counts driver
 * calls, which shows whether a reload took place. Its printers must be set before
 * InitializeKwPrinters runs.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "printer/KwPrinterSetupDialog.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "tests/support/FakeSpooler.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace {

const bool kEnvironment = UseWidgetsTestEnvironment();

// Everything but the name keeps the fake's defaults; P uses them unchanged, so the A4, A3 and
// Letter expected below come from there.
TFakePrinter MakePrinter(const std::string& name) {
  TFakePrinter printer;
  printer.Name = name;
  return printer;
}

// Keeps the order of the box, so comparing the result checks the sequence as well as the names.
std::vector<std::string> Items(const QComboBox& box) {
  std::vector<std::string> items;
  for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
  return items;
}

// Printers P (the default: A4, A3, Letter; A4), H (hidden), Q (B5, A5; B5) and N (paper size but
// no orientation); the printer object selects P as at start-up and holds a settings copy.
class KwPrinterSetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFakePrinter hidden = MakePrinter("H");
    // H stands between P and Q in the spooler's list but is not offered, so positions in the full
    // list and in the visible one drift apart from Q onwards.
    hidden.Attributes = PRINTER_ATTRIBUTE_HIDDEN;
    TFakePrinter q = MakePrinter("Q");
    q.PaperNumbers = {DMPAPER_B5, DMPAPER_A5};
    q.PaperNames = {"B5", "A5"};
    q.PaperSize = DMPAPER_B5;
    TFakePrinter n = MakePrinter("N");
    // Replaces the whole set of fields, which leaves the driver without an orientation setting.
    n.Fields = DM_PAPERSIZE;
    Fake->Printers = {MakePrinter("P"), hidden, q, n};
    Fake->Default = "P";
    InitializeKwPrinters();
    KwPrinter->SetIndex(-1);
    // Makes sure the copy was loaded from P, since the tests judge later changes against its A4
    // portrait.
    ASSERT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_A4);
  }
  void TearDown() override { FinalizeKwPrinters(); }

  // Runs Execute with `action` playing the user on the shown form.
  bool Execute(std::function<void(TPrinterSetupForm&)> action) {
    // Has to be set up before the dialog runs, because Execute does not return until the form has
    // closed. Shown records that a form really came up, so a test can tell a cancelled dialog from
    // one that never appeared.
    const auto watch = WhenModal<TPrinterSetupForm>([&](TPrinterSetupForm& form) {
      Shown = true;
      action(form);
    });
    return Dialog.Execute();
  }

  std::string CurrentDevice() { return Printer().Printers()[Printer().PrinterIndex()]; }
  // Reads the printer object's own block at the time of the call; an edit in KwPrinter that has
  // not been applied does not show here.
  TDevMode LiveDevMode() {
    std::string device, driver, port;
    THGlobal block;
    Printer().GetPrinter(device, driver, port, block);
    return ReadDevMode(GlobalLock(block));
  }
  // An orientation change on the printer object's settings copy, not yet applied.
  void UnappliedLandscape() {
    // In this interface 1 means landscape; once applied it reads back as DMORIENT_LANDSCAPE.
    KwPrinter->SetOrientation(1);
    ASSERT_TRUE(KwPrinter->IsModified());
  }

  TFakeSpoolerGuard Fake;
  TKwPrinterSetupDialog Dialog;
  bool Shown = false;
  // The driver's capability calls when the user closed the form: more afterwards mean the printer
  // object reloaded its information.
  int CallsAtClose = 0;
};

TEST_F(KwPrinterSetupDialogTest, ShowsTheCurrentPrinterWithItsSettings) {
  KwPrinter->SetOrientation(1);
  KwPrinter->SetPaperSizeNumber(DMPAPER_A3);
  // The form starts from the printer's own settings, so without this step it would show A4
  // portrait.
  KwPrinter->ApplySettings();
  const bool confirmed = Execute([](TPrinterSetupForm& form) {
    EXPECT_EQ(form.windowTitle().toStdString(), "プリンターの設定");
    EXPECT_EQ(form.size(), QSize(400, 169));
    // H is missing because it is hidden; the others keep the spooler's order.
    EXPECT_EQ(Items(*form.PrinterCombo), (std::vector<std::string>{"P", "Q", "N"}));
    EXPECT_EQ(form.PrinterCombo->currentText().toStdString(), "P");
    EXPECT_EQ(Items(*form.PaperCombo), (std::vector<std::string>{"A4", "A3", "Letter"}));
    EXPECT_EQ(form.PaperCombo->currentText().toStdString(), "A3");
    EXPECT_TRUE(form.PaperGroup->isEnabled());
    EXPECT_TRUE(form.LandscapeRadio->isChecked());
    EXPECT_FALSE(form.PortraitRadio->isChecked());
    EXPECT_TRUE(form.OrientationGroup->isEnabled());
    form.CancelBtn->click();
  });
  EXPECT_TRUE(Shown);
  EXPECT_FALSE(confirmed);
}

TEST_F(KwPrinterSetupDialogTest, ConfirmedChoiceReachesThePrinterAndRefreshesThePrinterObject) {
  const bool confirmed = Execute([this](TPrinterSetupForm& form) {
    form.PrinterCombo->setCurrentText("Q");
    EXPECT_EQ(Items(*form.PaperCombo), (std::vector<std::string>{"B5", "A5"}));
    EXPECT_EQ(form.PaperCombo->currentText().toStdString(), "B5");
    form.PaperCombo->setCurrentText("A5");
    form.LandscapeRadio->click();
    // Taken at the last moment before closing: filling the form and switching to Q ask the driver
    // for papers too, and those calls must not pass for a reload.
    CallsAtClose = Fake->PaperListCalls;
    // Return has to confirm as the OK button does; the other tests click the button.
    QTest::keyClick(&form, Qt::Key_Return);
  });
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(CurrentDevice(), "Q");
  EXPECT_EQ(LiveDevMode().dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Fake->LastMerged.dmPaperSize, DMPAPER_A5);  // the driver validated the choice

  // Q is the second visible printer; the settings copy and the paper list are Q's now.
  EXPECT_EQ(KwPrinter->GetIndex(), 1);
  // This index counts the hidden printer: in P, H, Q, N it is 2 for Q, while among the visible P,
  // Q, N it is 1.
  EXPECT_EQ(KwPrinter->GetInfoPrinterIndex(), 2);
  EXPECT_GT(Fake->PaperListCalls, CallsAtClose);
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_A5);
  EXPECT_EQ(KwPrinter->GetPaperSizeNames(), (std::vector<std::string>{"B5", "A5"}));
  // A5 is the second entry of Q's list B5, A5.
  EXPECT_EQ(KwPrinter->GetPaperSizeIndex(), 1);
}

TEST_F(KwPrinterSetupDialogTest, SamePrinterConfirmedTakesTheSettingsCopyAnew) {
  // Gives the copy a change the printer does not have, so that a reload can be seen by its loss.
  UnappliedLandscape();
  ASSERT_TRUE(Execute([this](TPrinterSetupForm& form) {
    CallsAtClose = Fake->PaperListCalls;
    form.OKBtn->click();
  }));
  EXPECT_EQ(CurrentDevice(), "P");
  EXPECT_FALSE(KwPrinter->IsModified());
  // Confirming reloads even though the printer stayed the same.
  EXPECT_GT(Fake->PaperListCalls, CallsAtClose);
  // The dropped change is gone: applying now leaves the printer as the dialog set it.
  KwPrinter->ApplySettings();
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_PORTRAIT);
}

// One way of leaving the form without confirming; each has to give the same result.
struct CancelCase {
  const char* Name;
  std::function<void(TPrinterSetupForm&)> Cancel;
};

// Adds the parameter to the shared fixture, so each way of cancelling starts from the same
// printers and selection.
class KwPrinterSetupCancelTest : public KwPrinterSetupDialogTest,
                                 public ::testing::WithParamInterface<CancelCase> {};

TEST_P(KwPrinterSetupCancelTest, RefreshesNothing) {
  UnappliedLandscape();
  std::string device, driver, port;
  THGlobal before;
  Printer().GetPrinter(device, driver, port, before);
  // Read just before the dialog opens, so a merge the driver is asked for during or after it would
  // show.
  const int merges = Fake->DocumentPropertiesCalls;

  EXPECT_FALSE(Execute([this](TPrinterSetupForm& form) {
    // The choices differ from the current state on purpose: if cancelling let one through, the
    // device or its block would change.
    form.PrinterCombo->setCurrentText("Q");
    form.LandscapeRadio->click();
    CallsAtClose = Fake->PaperListCalls;
    GetParam().Cancel(form);
  }));
  EXPECT_TRUE(Shown);
  THGlobal after;
  Printer().GetPrinter(device, driver, port, after);
  EXPECT_EQ(device, "P");
  EXPECT_EQ(after, before);
  // The driver was not asked to validate the dropped choice.
  EXPECT_EQ(Fake->DocumentPropertiesCalls, merges);
  EXPECT_EQ(Fake->PaperListCalls, CallsAtClose);
  // The unapplied change survives and still reaches the printer.
  EXPECT_TRUE(KwPrinter->IsModified());
  // Proves that the copy is still usable and not merely flagged as modified: applying it now turns
  // P to landscape.
  KwPrinter->ApplySettings();
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_LANDSCAPE);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, KwPrinterSetupCancelTest,
    ::testing::Values(
        CancelCase{"Button", [](TPrinterSetupForm& form) { form.CancelBtn->click(); }},
        CancelCase{"Escape",
                   [](TPrinterSetupForm& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
        CancelCase{"CloseBox", [](TPrinterSetupForm& form) { form.close(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(KwPrinterSetupDialogTest, PrinterWithoutOrientationKeepsItsOwn) {
  ASSERT_TRUE(Execute([](TPrinterSetupForm& form) {
    form.PrinterCombo->setCurrentText("N");
    // The group goes grey as soon as N is chosen, before anything is confirmed.
    EXPECT_FALSE(form.OrientationGroup->isEnabled());
    EXPECT_TRUE(form.PaperGroup->isEnabled());
    form.PaperCombo->setCurrentText("Letter");
    form.OKBtn->click();
  }));
  EXPECT_EQ(CurrentDevice(), "N");
  // The landscape setting was never offered, so the block keeps the portrait N came with.
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(LiveDevMode().dmPaperSize, DMPAPER_LETTER);
  // Third of the visible printers P, Q, N.
  EXPECT_EQ(KwPrinter->GetIndex(), 2);
}

TEST_F(KwPrinterSetupDialogTest, PrinterWithoutPaperListKeepsItsPaper) {
  // Makes the fake's driver report no paper sizes for Q, although its settings still name B5.
  Fake->Find("Q")->OverridePaperCount = true;
  ASSERT_TRUE(Execute([](TPrinterSetupForm& form) {
    form.PrinterCombo->setCurrentText("Q");
    EXPECT_FALSE(form.PaperGroup->isEnabled());
    EXPECT_EQ(form.PaperCombo->count(), 0);
    form.OKBtn->click();
  }));
  EXPECT_EQ(CurrentDevice(), "Q");
  // With nothing to choose from, the paper in Q's own settings passes through unchanged.
  EXPECT_EQ(LiveDevMode().dmPaperSize, DMPAPER_B5);
  // The lowest bit says whether paper information is available; it is clear for a printer without
  // a list.
  EXPECT_EQ(KwPrinter->GetAvailableInfo() & 1, 0);
}

TEST_F(KwPrinterSetupDialogTest, BackOnTheCurrentPrinterItsSettingsShowAgain) {
  KwPrinter->SetOrientation(1);
  // Applied, so landscape is now P's live setting and differs from the driver's portrait default.
  KwPrinter->ApplySettings();
  ASSERT_TRUE(Execute([](TPrinterSetupForm& form) {
    form.PrinterCombo->setCurrentText("Q");
    EXPECT_TRUE(form.PortraitRadio->isChecked());  // Q's driver defaults
    form.PrinterCombo->setCurrentText("P");
    // Coming back to P must bring its live settings: its driver defaults would check portrait
    // here.
    EXPECT_TRUE(form.LandscapeRadio->isChecked());
    EXPECT_EQ(form.PaperCombo->currentText().toStdString(), "A4");
    form.OKBtn->click();
  }));
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_LANDSCAPE);
}

TEST_F(KwPrinterSetupDialogTest, ChoiceTheDriverRejectsChangesNothing) {
  // Q can still be chosen in the form; the refusal comes when OK hands the choice to the driver.
  Fake->Find("Q")->RejectDevMode = true;
  UnappliedLandscape();
  // The exception leaves through Execute, so the refresh that follows a confirmed dialog must not
  // have happened; the modified flag below shows that the unapplied change survived.
  EXPECT_THROW(Execute([](TPrinterSetupForm& form) {
                 form.PrinterCombo->setCurrentText("Q");
                 form.OKBtn->click();
               }),
               EPrinter);
  EXPECT_EQ(CurrentDevice(), "P");
  EXPECT_TRUE(KwPrinter->IsModified());
}

TEST_F(KwPrinterSetupDialogTest, WithoutPrintersNoDialogShows) {
  // SetUp has already built everything on four printers. The old objects go first, then the fake
  // is emptied, and only then is KwPrinter made again, so that it starts on the empty list;
  // TearDown finalizes this second one.
  FinalizeKwPrinters();
  Fake->Printers.clear();
  Fake->Default.clear();
  SetPrinterObject(nullptr);
  InitializeKwPrinters();
  // The action confirms the form in case one does appear, so a failing test ends instead of
  // waiting for a user.
  EXPECT_THROW(Execute([](TPrinterSetupForm& form) { form.OKBtn->click(); }), EPrinter);
  EXPECT_FALSE(Shown);
}

}  // namespace
