/*
 * Opens the settings dialog on an offscreen screen, drives it with clicks and keys, and checks
 * what reaches the shared options, the fake printer and the settings file. Controls write their
 * option or paper at once, OK saves everything to the file, and Cancel loads the file again to
 * undo the edits. The page range is not part of the file and so survives a Cancel. Printer
 * capabilities have to be set and the printer selected again before the dialog is opened. Handlers
 * that are expected to throw are called directly, while errors reported through the application's
 * hook are collected in Errors.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "settings/configForm.h"
#include "tests/settings/SettingsFixture.h"

namespace {

// Adds the application object, the error list and the dialog to the settings fixture. A test may
// change the file, the options or the printer before its first Open, which creates the dialog.
class ConfigFormTest : public TSettingsFixture {
 protected:
  static void SetUpTestSuite() {
    // Derived fixtures run this function again for their own suites, and a process can have only
    // one application object.
    if (qApp != nullptr) return;
    // A platform chosen by the caller is respected; offscreen is the choice when there is none, so
    // no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for its whole life, so they have to be
    // static.
    static int argc = 1;
    static char name[] = "settings_tests";
    static char* argv[] = {name, nullptr};
    // Not deleted on purpose: it serves all later suites until the process ends.
    new QApplication(argc, argv);
    // The dialog asks for a font that may not be installed. The substitute gives the size and
    // caption checks known metrics.
    QFont::insertSubstitution("ＭＳ Ｐゴシック", "IPAPGothic");
  }

  void SetUp() override {
    TSettingsFixture::SetUp();
    // Errors reported this way go into a list that tests can compare, instead of a message that
    // would wait for a user.
    Application().OnException = [this](const std::exception& e) { Errors.push_back(e.what()); };
  }

  void TearDown() override {
    // The dialog goes first, while the printer object it works with still exists. The hook is
    // cleared because it holds a pointer to this fixture.
    Form.reset();
    Application().OnException = nullptr;
    TSettingsFixture::TearDown();
  }

  // Creates the dialog on first use (as the main window does at start-up) and shows it.
  TconfigForm& Open() {
    // A later call shows the same object again, so tests that close and reopen the dialog also
    // check that its controls are refreshed.
    if (!Form) Form = std::make_unique<TconfigForm>();
    Form->show();
    return *Form;
  }

  std::vector<std::string> Errors;
  std::unique_ptr<TconfigForm> Form;
};

// The stored values differ from the defaults, so each check shows that the file was read. Tumeru
// means the opposite of NextFileWithNewSheet: a stored 0 checks it. ChangePaperSize=0 disables the
// paper list and its label. The page range is not in the file and starts at 1 to 999.
TEST_F(ConfigFormTest, CreationShowsTheStoredOptions) {
  WriteFileBytes(IniPath,
                 "[Option]\nTabSpace=8\nOffset=60\nNextFileWithNewSheet=0\nHideTaskbar=1\n"
                 "[Printer]\npoLandscape=0\nChangePaperSize=0\n");
  TconfigForm& form = Open();
  EXPECT_EQ(form.windowTitle().toStdString(), "Quillmoor - 設定");
  // The first 567 pixels hold the controls; the sample sheet's panel widens it to their right.
  EXPECT_EQ(form.size(), QSize(906, 409));
  // Equal minimum and maximum sizes make the dialog's size fixed.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.font().family().toStdString(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(form.font().pixelSize(), 12);
  EXPECT_EQ(form.tabSpaceSpinBox->value(), 8);
  EXPECT_EQ(form.OffsetTrackBar->value(), 60);
  EXPECT_EQ(form.YohakuValue->text(), "60");
  EXPECT_TRUE(form.Tumeru->isChecked());
  EXPECT_TRUE(form.HideTaskbar->isChecked());
  EXPECT_TRUE(form.isPortrait->isChecked());
  EXPECT_FALSE(form.isLandscape->isChecked());
  EXPECT_FALSE(form.ChangePaperSizeCheckbox->isChecked());
  EXPECT_FALSE(form.ChangePaperSizeCombobox->isEnabled());
  EXPECT_FALSE(form.SizeLabel->isEnabled());
  EXPECT_EQ(form.PageMinSpinEdit->value(), 1);
  EXPECT_EQ(form.PageMaxSpinEdit->value(), 999);
  EXPECT_TRUE(Errors.empty());
}

// Made without being shown (a print without a window), the dialog has no controls yet; made
// later, they show the file's options as loaded, not what the command line put over them.
TEST_F(ConfigFormTest, ControlsMadeAtTheFirstShowHoldTheLoadedOptions) {
  WriteFileBytes(IniPath, "[Option]\nTabSpace=8\nHideTaskbar=1\n[Printer]\npoLandscape=0\n");
  // Set before the dialog is created, because its constructor loads the settings and applies these
  // on top.
  SetOneRunSettings([] {
    PrintOptions().SetTabSpace(2);
    PrintOptions().HideTaskbar = false;
  });
  Form = std::make_unique<TconfigForm>();
  EXPECT_EQ(Form->findChild<QWidget*>("tabSpaceSpinBox"), nullptr);
  // Without a check box to ask, this gives the file's 1, although the option in force has just
  // been set to false.
  EXPECT_TRUE(Form->HideTaskbarChecked());
  EXPECT_EQ(PrintOptions().TabSpace(), 2);

  TconfigForm& form = Open();
  SetOneRunSettings({});
  EXPECT_EQ(form.tabSpaceSpinBox->value(), 8);
  EXPECT_TRUE(form.HideTaskbar->isChecked());
  EXPECT_TRUE(form.HideTaskbarChecked());
  EXPECT_TRUE(form.isPortrait->isChecked());
  EXPECT_EQ(PrintOptions().TabSpace(), 2);  // showing wrote nothing back
  // From here on the answer follows the check box, which now exists.
  form.HideTaskbar->setChecked(false);
  EXPECT_FALSE(form.HideTaskbarChecked());
  EXPECT_TRUE(Errors.empty());
}

// Name is the object name by which findChild looks the control up.
struct ControlCase {
  const char* Name;
  const char* Caption;  // nullptr: none to check
};

// The controls of the layout, with the captions of those that have one.
const ControlCase kControls[] = {
    {"OptionGroupBox", "オプション"},
    {"ignoreBlankColChkBox", "空白行はスキップ"},
    {"ignoreConfirmChkBox", "確認ダイアログを表示しない"},
    {"PrintLineNumberChkBox", "行番号も印刷する"},
    {"PrintHeader", "ヘッダを印刷する"},
    {"PrintFrameLine", "枠線を印刷する"},
    {"HideTaskbar", "タスクバーには表示しない(次回起動時に有効)"},
    {"Tumeru", "複数ファイルは、詰めて印刷する"},
    {"newPageCharAvailable", "改行コードがあれば、改行する"},
    {"Panel1", nullptr},
    {"label2", "タブを"},
    {"tabSpaceSpinBox", nullptr},
    {"Label1", "個のスペースにする"},
    {"Label5", "行間"},
    {"LineSpaceHeight", nullptr},
    {"Label6", "ピクセル"},
    {"yohakuLabel", "余白の大きさ（標準120）"},
    {"OffsetTrackBar", nullptr},
    {"YohakuValue", nullptr},
    {"value0", "0"},
    {"value120", "120"},
    {"value200", "200"},
    {"GroupBox1", "印刷方向"},
    {"isLandscape", "横向き(Landscape)"},
    {"isPortrait", "縦向き(Portrait)"},
    {"OrientationChangeable", "ご使用のプリンターは印刷方向の指定ができません"},
    {"GroupBox2", "用紙サイズ"},
    {"ChangePaperSizeCheckbox", "用紙サイズの変更を行う"},
    {"SizeLabel", "サイズ"},
    {"ChangePaperSizeCombobox", nullptr},
    {"papersizechangeable", "ご使用のプリンターは用紙サイズの指定ができません。"},
    {"PageGroupBox", "印刷ページ指定(複数ファイル印刷時は無効)"},
    {"PageMinSpinEdit", nullptr},
    {"Label3", "ページから"},
    {"PageMaxSpinEdit", nullptr},
    {"Label4", "ページまで印刷する"},
    {"PreviewGroupBox", "印刷の見本"},
    {"SheetPicture", nullptr},
    {"SampleNote", "見本の文章を、いまの設定で印刷した1枚目"},
    {"LinesPerPageLabel", "1ページの行数"},
    {"LinesPerPageValue", nullptr},
    {"CharactersPerLineLabel", "1行の文字数(半角)"},
    {"CharactersPerLineValue", nullptr},
    {"SamplePagesLabel", "見本のページ数"},
    {"SamplePagesValue", nullptr},
    {"SampleSheetsLabel", "見本の用紙枚数"},
    {"SampleSheetsValue", nullptr},
    {"OKBtn", "OK"},
    {"CancelBtn", "Cancel"},
};

// A control's text: a group box's title, the text of a label or a button.
QString Caption(const QWidget& control) {
  // The three kinds do not derive from one another, so their order does not matter.
  // QAbstractButton covers push buttons, check boxes and radio buttons. Other controls, such as
  // spin boxes, give an empty text.
  if (const auto* box = qobject_cast<const QGroupBox*>(&control)) return box->title();
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  return {};
}

// The controls of the table that show.
std::vector<const QWidget*> ShownControls(const TconfigForm& form) {
  // Keeps the order of the table. isVisible is true only if the parents show too, so a notice that
  // does not apply is left out.
  std::vector<const QWidget*> shown;
  for (const ControlCase& c : kControls) {
    const QWidget* control = form.findChild<QWidget*>(c.Name);
    if (control != nullptr && control->isVisible()) shown.push_back(control);
  }
  return shown;
}

TEST_F(ConfigFormTest, ControlsCarryTheirCaptions) {
  TconfigForm& form = Open();
  for (const ControlCase& c : kControls) {
    const QWidget* control = form.findChild<QWidget*>(c.Name);
    // The lookup has to stop the test on failure, because the control is dereferenced below.
    ASSERT_NE(control, nullptr) << c.Name;
    if (c.Caption == nullptr) continue;
    EXPECT_EQ(Caption(*control).toStdString(), c.Caption) << c.Name;
  }
  // The default button is the one that Enter presses.
  EXPECT_TRUE(form.OKBtn->isDefault());
  EXPECT_EQ(form.OffsetTrackBar->minimum(), 0);
  EXPECT_EQ(form.OffsetTrackBar->maximum(), 200);
  EXPECT_EQ(form.OffsetTrackBar->pageStep(), 20);
  EXPECT_EQ(form.OffsetTrackBar->tickInterval(), 20);
  EXPECT_EQ(form.OffsetTrackBar->tickPosition(), QSlider::TicksBelow);
  EXPECT_EQ(form.tabSpaceSpinBox->maximum(), 20);
  EXPECT_EQ(form.LineSpaceHeight->maximum(), 100);
  EXPECT_EQ(form.PageMinSpinEdit->minimum(), 1);
  EXPECT_EQ(form.PageMaxSpinEdit->maximum(), 999);
  // The maximum prints to the end of the document, and the field says so.
  EXPECT_EQ(form.PageMaxSpinEdit->toolTip(), "999 のときは最後のページまで印刷します");
  // The list is editable, so text can be typed that matches no paper.
  EXPECT_TRUE(form.ChangePaperSizeCombobox->isEditable());
  EXPECT_EQ(form.OrientationChangeable->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(form.papersizechangeable->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// A printer that can set neither orientation nor paper size shows both notices: with them, no two
// controls overlap unless one holds the other.
TEST_F(ConfigFormTest, ShownControlsDoNotOverlap) {
  // With no capability flag set, both notices appear, which is the fullest layout. The printer is
  // selected again so that the change takes effect before the dialog opens.
  Fake->Printers[0].Fields = 0;
  KwPrinter->SetIndex(-1);
  TconfigForm& form = Open();
  ASSERT_TRUE(form.OrientationChangeable->isVisible());
  ASSERT_TRUE(form.papersizechangeable->isVisible());
  // Controls sit in different group boxes and have positions relative to them, so each rectangle
  // is converted to the dialog's coordinates before any two are compared.
  const auto inDialog = [&](const QWidget* control) {
    return QRect(control->mapTo(&form, QPoint(0, 0)), control->size());
  };
  const std::vector<const QWidget*> shown = ShownControls(form);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(form.rect().contains(inDialog(shown[i]))) << shown[i]->objectName().toStdString();
    // Starting at i + 1 compares each pair once. Containment is therefore allowed in both
    // directions, as either of the two may be the group box.
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const QRect a = inDialog(shown[i]), b = inDialog(shown[j]);
      EXPECT_TRUE(!a.intersects(b) || a.contains(b) || b.contains(a))
          << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString()
          << " overlap";
    }
  }
}

// Every caption fits its control at the dialog's font, in width and in the height of its ink: a
// check box's or radio button's beside its mark, a button's within its margins, a group box's title
// between the frame's sides, a label's on its line or, where it wraps, in as many lines as it
// needs.
TEST_F(ConfigFormTest, CaptionsFitTheirControls) {
  Fake->Printers[0].Fields = 0;
  KwPrinter->SetIndex(-1);
  TconfigForm& form = Open();
  for (const QWidget* control : ShownControls(form)) {
    const QString caption = Caption(*control);
    if (caption.isEmpty()) continue;
    SCOPED_TRACE(control->objectName().toStdString());
    const QFontMetrics metrics(control->font());
    const int width = metrics.horizontalAdvance(caption);
    const auto* label = qobject_cast<const QLabel*>(control);
    // A wrapped label may be narrower than its text, so its needed height at the present width is
    // checked and the one-line checks are skipped.
    if (label != nullptr && label->wordWrap()) {
      EXPECT_LE(label->heightForWidth(label->width()), label->height());
      continue;
    }
    // Measures the drawn characters and not the font's line height, which may be larger than a
    // tight control.
    EXPECT_LE(metrics.tightBoundingRect(caption).height(), control->height());
    if (label != nullptr) {
      EXPECT_LE(width, label->contentsRect().width());
    } else if (qobject_cast<const QGroupBox*>(control) != nullptr) {
      // Allows one pixel for the frame on each side.
      EXPECT_LE(width, control->width() - 2);
    } else if (qobject_cast<const QPushButton*>(control) != nullptr) {
      // The margin comes from the style in use and applies on both sides of the text.
      const int margin = control->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control);
      EXPECT_LE(width + 2 * margin, control->width());
    } else {
      // A check box or radio button: mark, spacing and text.
      EXPECT_LE(control->minimumSizeHint().width(), control->width());
    }
  }
}

TEST_F(ConfigFormTest, TabOrderFollowsTheGroups) {
  TconfigForm& form = Open();
  const std::vector<std::string> expected = {"OKBtn",
                                             "CancelBtn",
                                             "ignoreBlankColChkBox",
                                             "ignoreConfirmChkBox",
                                             "PrintLineNumberChkBox",
                                             "PrintHeader",
                                             "PrintFrameLine",
                                             "HideTaskbar",
                                             "Tumeru",
                                             "newPageCharAvailable",
                                             "tabSpaceSpinBox",
                                             "LineSpaceHeight",
                                             "OffsetTrackBar",
                                             "isLandscape",
                                             "isPortrait",
                                             "ChangePaperSizeCheckbox",
                                             "ChangePaperSizeCombobox",
                                             "PageMinSpinEdit",
                                             "PageMaxSpinEdit"};
  // Once round the chain; the edit fields of spin and combo boxes belong to their boxes.
  std::vector<std::string> chain;
  // The chain is a ring through all widgets of the window. The walk starts at the form and ends
  // when it comes back to it, so the test has to stand at the end of the loop.
  const QWidget* w = &form;
  do {
    w = w->nextInFocusChain();
    const QWidget* parent = w->parentWidget();
    // The form has no parent, and qobject_cast accepts the null pointer and returns null.
    const bool inner = qobject_cast<const QAbstractSpinBox*>(parent) != nullptr ||
                       qobject_cast<const QComboBox*>(parent) != nullptr;
    const std::string name = (inner ? parent : w)->objectName().toStdString();
    // Labels and other widgets that Tab does not reach are skipped. A spin box and its edit field
    // both yield the box's name, and comparing with the last entry keeps it from appearing twice.
    if ((w->focusPolicy() & Qt::TabFocus) && (chain.empty() || chain.back() != name))
      chain.push_back(name);
  } while (w != &form);
  // A ring has no natural beginning, so the list is turned until OKBtn stands first. If it is
  // missing, the list stays as it is and the comparison fails.
  std::rotate(chain.begin(), std::find(chain.begin(), chain.end(), "OKBtn"), chain.end());
  EXPECT_EQ(chain, expected);
}

// What the dialog shows for what the printer can do.
struct PrinterCase {
  const char* Name;
  // Applied to the fake printer before it is selected again.
  std::function<void(TFakePrinter&)> Setup;
  // True when the dialog should show the notice; the controls belonging to it must then be
  // disabled.
  bool OrientationNotice;
  bool PaperNotice;
};

// Takes its set-up from ConfigFormTest, so only the printer differs from case to case.
class ConfigFormPrinterTest : public ConfigFormTest,
                              public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(ConfigFormPrinterTest, NoticesAndDisabledControls) {
  const PrinterCase& c = GetParam();
  // Portrait is not the default, so finding it checked shows that a disabled group still displays
  // the stored choice.
  WriteFileBytes(IniPath, "[Printer]\npoLandscape=0\n");
  // The order matters: change the printer, select it, then open the dialog.
  c.Setup(Fake->Printers[0]);
  KwPrinter->SetIndex(-1);
  TconfigForm& form = Open();
  EXPECT_EQ(form.OrientationChangeable->isVisible(), c.OrientationNotice);
  EXPECT_EQ(form.isLandscape->isEnabled(), !c.OrientationNotice);
  EXPECT_EQ(form.isPortrait->isEnabled(), !c.OrientationNotice);
  EXPECT_TRUE(form.isPortrait->isChecked());
  EXPECT_EQ(form.papersizechangeable->isVisible(), c.PaperNotice);
  EXPECT_EQ(form.ChangePaperSizeCheckbox->isEnabled(), !c.PaperNotice);
  EXPECT_EQ(form.SizeLabel->isEnabled(), !c.PaperNotice);
  EXPECT_EQ(form.ChangePaperSizeCombobox->isEnabled(), !c.PaperNotice);
  // Losing the ability to set the paper disables the box but does not clear the option.
  EXPECT_TRUE(form.ChangePaperSizeCheckbox->isChecked());
}

// Each of the two flags removed on its own brings up just its own notice. The last case keeps both
// flags but offers no papers, and it must look like a printer without paper size support.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFormPrinterTest,
    ::testing::Values(
        PrinterCase{"Capable", [](TFakePrinter&) {}, false, false},
        PrinterCase{"NoOrientation", [](TFakePrinter& p) { p.Fields = DM_PAPERSIZE; }, true, false},
        PrinterCase{"NoPaperSize", [](TFakePrinter& p) { p.Fields = DM_ORIENTATION; }, false, true},
        PrinterCase{"NoPaperList",
                    [](TFakePrinter& p) {
                      // The count of 0 replaces the fake's own list of three papers.
                      p.OverridePaperCount = true;
                      p.PaperCount = 0;
                    },
                    false, true}),
    [](const auto& info) { return info.param.Name; });

TEST_F(ConfigFormTest, WithoutAnyPrinterTheDialogOpensAndCloses) {
  WriteFileBytes(IniPath, "[Option]\nTabSpace=8\n[Printer]\npoLandscape=0\n");
  // The printer is taken away before the dialog exists, so its creation already meets the error.
  NoPrinters();
  TconfigForm& form = Open();
  // Opening reports the failure once through the application's hook and carries on, so the options
  // from the file are still shown.
  EXPECT_EQ(Errors, std::vector<std::string>{"TKwPrinter.CheckNoPrinter: No Printer"});
  EXPECT_EQ(form.tabSpaceSpinBox->value(), 8);
  EXPECT_TRUE(form.OrientationChangeable->isVisible());
  EXPECT_TRUE(form.papersizechangeable->isVisible());
  EXPECT_FALSE(form.isLandscape->isEnabled());
  EXPECT_TRUE(form.isPortrait->isChecked());
  EXPECT_FALSE(form.ChangePaperSizeCombobox->isEnabled());
  // The handler is called directly instead of clicking the button, because an exception must not
  // travel through Qt's signal handling. The dialog has to be hidden even though the handler
  // throws.
  EXPECT_THROW(form.CancelBtnClick(), EKwPrinterNoPrinter);
  EXPECT_FALSE(form.isVisible());
  // Cancel has hidden the dialog, so it is shown again before OK is tried.
  Open();
  EXPECT_THROW(form.OKBtnClick(), EKwPrinterNoPrinter);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(TIniFile(IniPath).ReadInteger("Option", "TabSpace", 0), 8);
}

// The box starts checked, so the first click turns the paper list off and the second on again. The
// option and the controls have to follow each time without OK.
TEST_F(ConfigFormTest, CheckBoxEnablesTheListAndTheLabel) {
  TconfigForm& form = Open();
  ASSERT_TRUE(form.ChangePaperSizeCombobox->isEnabled());
  form.ChangePaperSizeCheckbox->click();
  EXPECT_FALSE(PrintOptions().ChangePaperSize);
  EXPECT_FALSE(form.ChangePaperSizeCombobox->isEnabled());
  EXPECT_FALSE(form.SizeLabel->isEnabled());
  form.ChangePaperSizeCheckbox->click();
  EXPECT_TRUE(PrintOptions().ChangePaperSize);
  EXPECT_TRUE(form.ChangePaperSizeCombobox->isEnabled());
  EXPECT_TRUE(form.SizeLabel->isEnabled());
}

// Gives the entries from top to bottom, so a comparison also covers their order.
std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

TEST_F(ConfigFormTest, ListHoldsThePrintersPapersWithTheCurrentOneAndShowingChangesNothing) {
  // Counted after the printer was selected in SetUp. Filling the list and marking the current
  // paper must not count as a choice, which would call the driver or mark the settings as
  // modified.
  const int calls = Fake->DocumentPropertiesCalls;
  TconfigForm& form = Open();
  EXPECT_EQ(Items(form.ChangePaperSizeCombobox), (std::vector<std::string>{"A4", "A3", "Letter"}));
  EXPECT_EQ(form.ChangePaperSizeCombobox->currentIndex(), 0);
  EXPECT_EQ(Fake->DocumentPropertiesCalls, calls);
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_A4);
  EXPECT_FALSE(KwPrinter->IsModified());
}

TEST_F(ConfigFormTest, CurrentPaperMissingFromTheListSelectsNothing) {
  // B5 is not among the three papers the fake offers. Index -1 leaves the field empty, and the
  // printer must stay on B5 instead of moving to the first entry.
  Fake->Printers[0].PaperSize = DMPAPER_B5;
  KwPrinter->SetIndex(-1);
  TconfigForm& form = Open();
  EXPECT_EQ(form.ChangePaperSizeCombobox->count(), 3);
  EXPECT_EQ(form.ChangePaperSizeCombobox->currentIndex(), -1);
  EXPECT_EQ(form.ChangePaperSizeCombobox->currentText(), "");
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_B5);
}

class ConfigFormPaperChoiceTest : public ConfigFormTest {
 protected:
  // A stored A4, the dialog open, and A3 picked from the list with the keyboard.
  void ChooseA3() {
    // Stores A4 in the file, the value that Cancel has to bring back and OK has to replace.
    SaveSettings();
    Open();
    // Taken after the dialog opened, so that only the driver calls of the choice are counted.
    Calls = Fake->DocumentPropertiesCalls;
    // On a closed list the Down key moves to the next entry, here from A4 to A3, and counts as the
    // user's choice.
    QTest::keyClick(Form->ChangePaperSizeCombobox, Qt::Key_Down);
    ASSERT_EQ(Form->ChangePaperSizeCombobox->currentText(), "A3");
  }
  int Calls = 0;
};

TEST_F(ConfigFormPaperChoiceTest, ChoiceIsAppliedAtOnceAndOkStoresIt) {
  ChooseA3();
  // The printer changes with one driver call as soon as the paper is picked, while the file keeps
  // A4 until OK is clicked.
  EXPECT_EQ(Fake->DocumentPropertiesCalls, Calls + 1);
  EXPECT_EQ(Fake->LastMerged.dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_A3);
  EXPECT_EQ(TIniFile(IniPath).ReadInteger("Printer", "PaperSize", 0), DMPAPER_A4);
  Form->OKBtn->click();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->result(), QDialog::Accepted);
  EXPECT_EQ(TIniFile(IniPath).ReadInteger("Printer", "PaperSize", 0), DMPAPER_A3);
}

TEST_F(ConfigFormPaperChoiceTest, CancelPutsTheStoredPaperBack) {
  ChooseA3();
  Form->CancelBtn->click();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->result(), QDialog::Rejected);
  // Cancel loads the file again, and its A4 differs from the current A3, so it is sent to the
  // driver as well.
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_A4);
  EXPECT_EQ(Fake->LastMerged.dmPaperSize, DMPAPER_A4);
}

TEST_F(ConfigFormTest, TypingIntoTheListChangesNothing) {
  TconfigForm& form = Open();
  // The printer set up elsewhere since the list was filled: applying the list's stale selection
  // would show as a driver call.
  KwPrinter->SetPaperSizeNumber(DMPAPER_LETTER);
  // Applying clears the modified state, so the last check can only fail because of the typing.
  KwPrinter->ApplySettings();
  // Taken after the call above, which reaches the driver itself.
  const int calls = Fake->DocumentPropertiesCalls;
  // First a name that is not in the list, then one that is: even a matching text must not count as
  // a choice. Selecting everything in between makes the second text replace the first.
  QTest::keyClicks(form.ChangePaperSizeCombobox->lineEdit(), "B5");
  form.ChangePaperSizeCombobox->lineEdit()->selectAll();
  QTest::keyClicks(form.ChangePaperSizeCombobox->lineEdit(), "A3");
  EXPECT_EQ(Fake->DocumentPropertiesCalls, calls);
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_LETTER);
  EXPECT_FALSE(KwPrinter->IsModified());
}

// Every control writes its field at once, so a reader sees the change before OK.
TEST_F(ConfigFormTest, ControlsEditTheirFieldsInPlace) {
  TconfigForm& form = Open();
  // A reference to the shared options, so the functions below read the current value after each
  // click.
  TPrintOptions& o = PrintOptions();
  // Pairs each box with the value it should show. Tumeru is negated because a checked box means no
  // new sheet for the next file.
  const std::vector<std::pair<QAbstractButton*, std::function<bool()>>> boxes = {
      {form.ignoreBlankColChkBox, [&] { return o.SkipBlankLine; }},
      {form.ignoreConfirmChkBox, [&] { return o.IgnoreConfirm; }},
      {form.PrintLineNumberChkBox, [&] { return o.PrintLineNumber; }},
      {form.PrintHeader, [&] { return o.PrintHeader; }},
      {form.PrintFrameLine, [&] { return o.PrintFrameLine; }},
      {form.HideTaskbar, [&] { return o.HideTaskbar; }},
      {form.Tumeru, [&] { return !o.NextFileWithNewSheet; }},
      {form.newPageCharAvailable, [&] { return o.NewPageCharAvailable; }},
  };
  for (const auto& [box, field] : boxes) {
    // The value is read before the click and compared with its opposite afterwards, so the loop
    // works whatever the default is.
    const bool before = field();
    EXPECT_EQ(box->isChecked(), before) << box->objectName().toStdString();
    box->click();
    EXPECT_EQ(field(), !before) << box->objectName().toStdString();
  }
  // Landscape is the default, so portrait has to be clicked first for either click to change
  // anything.
  form.isPortrait->click();
  EXPECT_FALSE(o.poLandscape);
  form.isLandscape->click();
  EXPECT_TRUE(o.poLandscape);
  // One step up from the defaults: 4 becomes 5, and the line spacing below goes from 0 to 1.
  QTest::keyClick(form.tabSpaceSpinBox, Qt::Key_Up);
  EXPECT_EQ(o.TabSpace(), 5);
  QTest::keyClick(form.LineSpaceHeight, Qt::Key_Up);
  EXPECT_EQ(o.LineSpaceHeight(), 1);
}

TEST_F(ConfigFormTest, SliderMovedThenCancelledShowsTheStoredValueAgain) {
  TconfigForm& form = Open();
  // Each key press moves the slider by its page step of 20, so three of them take it from 120 to
  // 60.
  for (int i = 0; i < 3; ++i) QTest::keyClick(form.OffsetTrackBar, Qt::Key_PageDown);
  EXPECT_EQ(form.OffsetTrackBar->value(), 60);
  EXPECT_EQ(form.YohakuValue->text(), "60");
  EXPECT_EQ(PrintOptions().Offset(), 60);
  // No file has been saved in this test, so the load behind Cancel gives the default of 120.
  form.CancelBtn->click();
  EXPECT_EQ(PrintOptions().Offset(), 120);
  Open();
  EXPECT_EQ(form.OffsetTrackBar->value(), 120);
  EXPECT_EQ(form.YohakuValue->text(), "120");
}

TEST_F(ConfigFormTest, PageRangeTypedThenCancelledStaysInForce) {
  TconfigForm& form = Open();
  // Selecting the text first lets the typed digit replace the old number instead of being added to
  // it.
  form.PageMinSpinEdit->selectAll();
  QTest::keyClicks(form.PageMinSpinEdit, "5");
  form.PageMaxSpinEdit->selectAll();
  QTest::keyClicks(form.PageMaxSpinEdit, "3");
  // Neither field corrects the other: a minimum of 5 above a maximum of 3 is kept as typed.
  EXPECT_EQ(PrintOptions().PageMin(), 5);
  EXPECT_EQ(PrintOptions().PageMax(), 3);
  // Cancel loads the file, which holds no page range, so both numbers stay and are shown again
  // when the dialog reopens.
  form.CancelBtn->click();
  Open();
  EXPECT_EQ(form.PageMinSpinEdit->value(), 5);
  EXPECT_EQ(form.PageMaxSpinEdit->value(), 3);
  EXPECT_EQ(PrintOptions().PageMin(), 5);
  EXPECT_EQ(PrintOptions().PageMax(), 3);
  // A bound that holds no number counts as 1.
  form.PageMaxSpinEdit->selectAll();
  QTest::keyClick(form.PageMaxSpinEdit, Qt::Key_Backspace);
  EXPECT_EQ(PrintOptions().PageMax(), 1);
}

TEST_F(ConfigFormTest, CancelBringsBackTheStoredFont) {
  PrintOptions().FontName = "IPAMincho";
  // Puts the font into the file together with the default size of 7, which is the size expected at
  // the end.
  SaveSettings();
  TconfigForm& form = Open();
  // The font is changed directly in the options while the dialog is open. Cancel has to undo this
  // too, because it reloads all stored options and not just those with a control.
  PrintOptions().FontName = "IPAGothic";
  PrintOptions().FontSize = 12;
  form.CancelBtn->click();
  EXPECT_EQ(PrintOptions().FontName, "IPAMincho");
  EXPECT_EQ(PrintOptions().FontSize, 7);
}

// Goes through the three ways to leave in turn, each starting from what the one before left
// behind.
TEST_F(ConfigFormTest, EnterIsOkEscIsCancelAndTheCloseBoxIsNeither) {
  TconfigForm& form = Open();
  QTest::keyClick(form.tabSpaceSpinBox, Qt::Key_Up);
  // Closing the window keeps the edit of 5 in memory but neither saves nor reloads, so there is
  // still no file.
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(PrintOptions().TabSpace(), 5);
  EXPECT_FALSE(std::filesystem::exists(IniPath));

  Open();
  // Enter presses the default button, OK, which stores the 5 that the closed dialog had left in
  // the options.
  QTest::keyClick(&form, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(TIniFile(IniPath).ReadInteger("Option", "TabSpace", 0), 5);

  Open();
  QTest::keyClick(form.tabSpaceSpinBox, Qt::Key_Up);
  EXPECT_EQ(PrintOptions().TabSpace(), 6);
  // Escape reloads the file, so the 6 goes back to 5, in the spin box as well as in the option.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(PrintOptions().TabSpace(), 5);
  EXPECT_EQ(form.tabSpaceSpinBox->value(), 5);
}

TEST_F(ConfigFormTest, OkClosesEvenWhenTheSettingsCannotBeWritten) {
  // A regular file takes the place of the settings folder, so the path below it cannot be written.
  WriteFileBytes((Temp.Path() / "folder").string(), "");
  const std::string path = (Temp.Path() / "folder/vexmo.ini").string();
  // The dialog is opened before the path changes, so only the saves meet the unwritable place.
  TconfigForm& form = Open();
  const TScopedOverride<SetSettingsFileName> settingsFile(path);
  // Called directly so that the exception reaches the test. The dialog must still close as
  // accepted, or a user with an unwritable folder could not leave it with OK.
  EXPECT_THROW(form.OKBtnClick(), EIniFileException);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The end's save cannot write either.
  EXPECT_THROW(form.FormDestroy(), EIniFileException);
}

// The program's end runs FormDestroy before the dialog goes; the destructor itself writes nothing.
TEST_F(ConfigFormTest, FormDestroySavesTheOptionsAndDestructionDoesNot) {
  TconfigForm& form = Open();
  // Checking the box turns NextFileWithNewSheet from its default of on to off, and this is the
  // value FormDestroy writes.
  form.Tumeru->click();
  form.FormDestroy();
  EXPECT_FALSE(TIniFile(IniPath).ReadBool("Option", "NextFileWithNewSheet", true));
  // Turns the option on again in memory only. If destruction saved, the file would then hold true.
  form.Tumeru->click();
  Form.reset();
  EXPECT_FALSE(TIniFile(IniPath).ReadBool("Option", "NextFileWithNewSheet", true));
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
