// The options dialog's sample sheet: laid out by the printing engine with the options the controls
// hold, redrawn after each change while the dialog shows, its numbers those of printing, a layout
// that does not fit shown as a message, and Cancel leaving the stored options as they were.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/UTimeString.h"
#include "jobs/PrintJobs.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "preview/SampleSheet.h"
#include "preview/SheetPreview.h"
#include "settings/configForm.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace {

const bool kWidgets = UseWidgetsTestEnvironment();

// What the preview area shows.
struct TShown {
  QImage Picture;  // null when a message shows instead
  QString Message;
  int LinesPerPage = 0;
  int CharactersPerLine = 0;
  int Pages = 0;
  int Sheets = 0;
};

// The number at the front of a figure such as "75 行"; -1 for the dash of no figure.
int Figure(const QLabel* label) {
  bool ok = false;
  const int value = label->text().section(' ', 0, 0).toInt(&ok);
  return ok ? value : -1;
}

class OptionsPreviewTest : public TSettingsFixture {
 protected:
  void SetUp() override {
    TSettingsFixture::SetUp();
    Application().OnException = [this](const std::exception& e) { Errors.push_back(e.what()); };
    PreviousClock =
        SetDateTimeClock([] { return QDateTime(QDate(2024, 3, 9), QTime(23, 59, 58)); });
  }
  void TearDown() override {
    Form.reset();
    SetDateTimeClock(std::move(PreviousClock));
    Application().OnException = nullptr;
    TSettingsFixture::TearDown();
  }

  // The dialog as the program makes it, shown.
  TconfigForm& Open() {
    if (!Form) {
      Form = std::make_unique<TconfigForm>();
      Form->SetPreview(PreviewSampleSheet);
    }
    Form->show();
    return *Form;
  }

  // The preview once the events of the last change have run.
  TShown Shown() {
    QCoreApplication::processEvents();
    TShown shown;
    const QPixmap picture = Form->SheetPicture->pixmap();
    if (!picture.isNull()) shown.Picture = picture.toImage().convertToFormat(QImage::Format_RGB32);
    shown.Message = Form->SheetPicture->text();
    shown.LinesPerPage = Figure(Form->LinesPerPageValue);
    shown.CharactersPerLine = Figure(Form->CharactersPerLineValue);
    shown.Pages = Figure(Form->SamplePagesValue);
    shown.Sheets = Figure(Form->SampleSheetsValue);
    return shown;
  }

  std::vector<std::string> Errors;
  std::unique_ptr<TconfigForm> Form;
  TDateTimeClock PreviousClock;
};

TEST_F(OptionsPreviewTest, DefaultsShowTheFirstSheetOfTheSampleAndThePrintersFigures) {
  Open();
  const TShown shown = Shown();
  ASSERT_FALSE(shown.Picture.isNull());
  // The fake printer's landscape page holds 75 lines of the 7-point font.
  EXPECT_EQ(shown.LinesPerPage, 75);
  EXPECT_GT(shown.CharactersPerLine, 0);
  EXPECT_EQ(shown.Pages, 1);
  EXPECT_EQ(shown.Sheets, 1);
  EXPECT_EQ(Form->SampleNote->text().toStdString(), "見本の文章を、いまの設定で印刷した1枚目");
  EXPECT_TRUE(Errors.empty());
}

enum class TTrend { Fewer, Same, More };

void Expect(TTrend trend, int before, int after, const char* what) {
  switch (trend) {
    case TTrend::Fewer:
      EXPECT_LT(after, before) << what;
      break;
    case TTrend::Same:
      EXPECT_EQ(after, before) << what;
      break;
    case TTrend::More:
      EXPECT_GT(after, before) << what;
      break;
  }
}

struct TControlCase {
  const char* Name;
  std::function<void(TconfigForm&, TFakeSpooler&)> Change;
  TTrend Lines;
  TTrend Characters;
  int Pages;
  int Sheets;
};

void PrintTo(const TControlCase& c, std::ostream* out) {
  *out << c.Name;
}

const TControlCase kControlCases[] = {
    {"LineNumbersNarrowTheLine",
     [](TconfigForm& f, TFakeSpooler&) { f.PrintLineNumberChkBox->click(); }, TTrend::Same,
     TTrend::Fewer, 1, 1},
    {"NoHeaderGivesLines", [](TconfigForm& f, TFakeSpooler&) { f.PrintHeader->click(); },
     TTrend::More, TTrend::Same, 1, 1},
    {"LineSpacingTakesLines",
     [](TconfigForm& f, TFakeSpooler&) { QTest::keyClick(f.LineSpaceHeight, Qt::Key_PageUp); },
     TTrend::Fewer, TTrend::Same, 1, 1},
    {"SmallerMarginGivesRoom",
     [](TconfigForm& f, TFakeSpooler&) { QTest::keyClick(f.OffsetTrackBar, Qt::Key_PageDown); },
     TTrend::More, TTrend::More, 1, 1},
    {"PortraitIsTallerAndNarrower", [](TconfigForm& f, TFakeSpooler&) { f.isPortrait->click(); },
     TTrend::More, TTrend::Fewer, 1, 1},
    {"FormFeedBeginsAPage", [](TconfigForm& f, TFakeSpooler&) { f.newPageCharAvailable->click(); },
     TTrend::Same, TTrend::Same, 2, 1},
    {"SkippedBlankLines", [](TconfigForm& f, TFakeSpooler&) { f.ignoreBlankColChkBox->click(); },
     TTrend::Same, TTrend::Same, 1, 1},
    {"NoFrames", [](TconfigForm& f, TFakeSpooler&) { f.PrintFrameLine->click(); }, TTrend::Same,
     TTrend::Same, 1, 1},
    {"WiderTabs",
     [](TconfigForm& f, TFakeSpooler&) { QTest::keyClick(f.tabSpaceSpinBox, Qt::Key_Up); },
     TTrend::Same, TTrend::Same, 1, 1},
    {"LargerPaperFromTheList",
     [](TconfigForm& f, TFakeSpooler& fake) {
       // The driver's A3 has a larger printable area than its A4.
       fake.Printers[0].Width = 6800;
       fake.Printers[0].Height = 9800;
       QTest::keyClick(f.ChangePaperSizeCombobox, Qt::Key_Down);
       ASSERT_EQ(f.ChangePaperSizeCombobox->currentText(), "A3");
     },
     TTrend::More, TTrend::More, 1, 1},
    {"LargerPrintFontAtTheNextOpening",
     [](TconfigForm& f, TFakeSpooler&) {
       // The print font is chosen from the main window while the dialog is closed.
       f.hide();
       PrintOptions().FontSize = 12;
       f.show();
     },
     TTrend::Fewer, TTrend::Fewer, 2, 1},
};

class OptionsPreviewControlTest : public OptionsPreviewTest,
                                  public testing::WithParamInterface<TControlCase> {};

TEST_P(OptionsPreviewControlTest, FiguresAndPictureFollowTheControl) {
  const TControlCase& c = GetParam();
  TconfigForm& form = Open();
  const TShown before = Shown();
  ASSERT_FALSE(before.Picture.isNull());
  c.Change(form, *Fake);
  const TShown after = Shown();
  ASSERT_FALSE(after.Picture.isNull()) << after.Message.toStdString();
  Expect(c.Lines, before.LinesPerPage, after.LinesPerPage, "lines per page");
  Expect(c.Characters, before.CharactersPerLine, after.CharactersPerLine, "characters per line");
  EXPECT_EQ(after.Pages, c.Pages);
  EXPECT_EQ(after.Sheets, c.Sheets);
  EXPECT_NE(after.Picture, before.Picture);
  EXPECT_TRUE(Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Controls, OptionsPreviewControlTest, testing::ValuesIn(kControlCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The picture is the sample's first sheet as the preview window paints it, its figures are those
// of printing it, and the page range typed for the next print leaves the sample whole.
TEST_F(OptionsPreviewTest, PictureAndFiguresAreThoseOfPrintingTheSample) {
  TconfigForm& form = Open();
  form.PrintLineNumberChkBox->click();
  form.newPageCharAvailable->click();
  form.isPortrait->click();
  form.PageMinSpinEdit->setValue(2);
  form.PageMaxSpinEdit->setValue(2);
  const TShown shown = Shown();
  ASSERT_FALSE(shown.Picture.isNull());

  TPrintOptions& options = PrintOptions();
  options.SetPageMin(1);
  options.SetPageMax(TPrintOptions::kPageMaxMax);
  std::unique_ptr<TRequestSheets> sample = LayOutOnPrinter({{SampleTitle(), SampleText()}}, true);
  ASSERT_NE(sample->Sheet(0), nullptr);
  const TSheetGeometry& geometry = sample->Geometry();
  const QSize room = Form->SheetPicture->contentsRect().size();
  const double scale = std::min(static_cast<double>(room.width()) / geometry.SheetWidth,
                                static_cast<double>(room.height()) / geometry.SheetHeight);
  const QImage expected = PaintSheet(*sample->Sheet(0), geometry, sample->Font(), scale);
  EXPECT_EQ(shown.Picture, expected.convertToFormat(QImage::Format_RGB32));
  EXPECT_LT(shown.Picture.width(), shown.Picture.height());

  const int printed = PrintText(SampleTitle(), SampleText());
  int pages = 0;
  for (const TRecordedCall& call : Fake->Recorder.Calls)
    if (call.Kind == TCallKind::TextOut && call.Text.starts_with("Page")) ++pages;
  EXPECT_EQ(shown.Sheets, printed);
  EXPECT_EQ(shown.Pages, pages);
  EXPECT_EQ(shown.Pages, 2);
}

// A page of the shown number of full lines prints on one page, one line more begins the next;
// a line of the shown number of characters prints unbroken, one more wraps.
TEST_F(OptionsPreviewTest, LinesAndCharactersAreWhatPrintingFits) {
  TconfigForm& form = Open();
  form.PrintLineNumberChkBox->click();
  form.LineSpaceHeight->setValue(7);
  const TShown shown = Shown();
  ASSERT_GT(shown.LinesPerPage, 1);
  ASSERT_GT(shown.CharactersPerLine, 1);

  // The text pieces printed for `lines` lines of `characters` zeros.
  const auto printed = [&](int lines, int characters) {
    Fake->Recorder.Calls.clear();
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(characters, '0') + "\n";
    PrintText("t", text);
    std::vector<TRecordedCall> pieces;
    for (const TRecordedCall& call : Fake->Recorder.Calls)
      if (call.Kind == TCallKind::TextOut && call.Text.starts_with("0")) pieces.push_back(call);
    return pieces;
  };
  const int lines = shown.LinesPerPage;
  const std::vector<TRecordedCall> full = printed(lines + 1, shown.CharactersPerLine);
  ASSERT_EQ(static_cast<int>(full.size()), lines + 1) << "a full line wrapped";
  EXPECT_GT(full[lines - 1].Y, full[0].Y);
  EXPECT_EQ(full[lines].Y, full[0].Y) << "the line after a full page is the next page's first";
  EXPECT_GT(full[lines].X, full[0].X);
  EXPECT_EQ(printed(1, shown.CharactersPerLine + 1).size(), 2u);
}

// Cancel reloads the stored options: the settings file is as it was and the preview, shown
// again, is the stored options' one.
TEST_F(OptionsPreviewTest, CancelLeavesTheStoredOptions) {
  SaveSettings();
  const std::string stored = ReadFileBytes(IniPath);
  TconfigForm& form = Open();
  const TShown before = Shown();
  form.PrintLineNumberChkBox->click();
  form.PrintHeader->click();
  form.isPortrait->click();
  QTest::keyClick(form.OffsetTrackBar, Qt::Key_PageDown);
  const TShown changed = Shown();
  EXPECT_NE(changed.CharactersPerLine, before.CharactersPerLine);
  EXPECT_NE(changed.LinesPerPage, before.LinesPerPage);
  form.CancelBtn->click();
  EXPECT_EQ(ReadFileBytes(IniPath), stored);
  EXPECT_FALSE(PrintOptions().PrintLineNumber);
  EXPECT_TRUE(PrintOptions().poLandscape);
  Open();
  const TShown again = Shown();
  EXPECT_EQ(again.LinesPerPage, before.LinesPerPage);
  EXPECT_EQ(again.CharactersPerLine, before.CharactersPerLine);
  EXPECT_EQ(again.Picture, before.Picture);
}

enum class TFailure { FontTooLarge, MarginLeavesNoRoom, NoPrinter };

struct TFailureCase {
  const char* Name;
  TFailure Failure;
  const char* Message;
};

void PrintTo(const TFailureCase& c, std::ostream* out) {
  *out << c.Name;
}

const char kNoRoom[] = "印刷フォントまたは余白が用紙に対して大きすぎるため、印刷できません";

class OptionsPreviewFailureTest : public OptionsPreviewTest,
                                  public testing::WithParamInterface<TFailureCase> {};

TEST_P(OptionsPreviewFailureTest, ShowsAMessageInsteadOfTheSheet) {
  const TFailureCase& c = GetParam();
  Open();
  ASSERT_FALSE(Shown().Picture.isNull());
  Form->hide();
  switch (c.Failure) {
    case TFailure::FontTooLarge:
      PrintOptions().FontSize = 900;
      break;
    case TFailure::MarginLeavesNoRoom:
      // A small label printer: the widest margin leaves no text area.
      Fake->Printers[0].Width = 700;
      Fake->Printers[0].Height = 500;
      KwPrinter->SetIndex(-1);
      Form->OffsetTrackBar->setValue(200);
      break;
    case TFailure::NoPrinter:
      NoPrinters();
      break;
  }
  Open();
  const TShown shown = Shown();
  EXPECT_TRUE(shown.Picture.isNull());
  EXPECT_EQ(shown.Message.toStdString(), c.Message);
  for (const QLabel* figure : {Form->LinesPerPageValue, Form->CharactersPerLineValue,
                               Form->SamplePagesValue, Form->SampleSheetsValue})
    EXPECT_EQ(figure->text(), "-");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, OptionsPreviewFailureTest,
    testing::Values(TFailureCase{"FontTooLarge", TFailure::FontTooLarge, kNoRoom},
                    TFailureCase{"MarginLeavesNoRoom", TFailure::MarginLeavesNoRoom, kNoRoom},
                    TFailureCase{"NoPrinter", TFailure::NoPrinter,
                                 "プリンターがないため、見本を表示できません"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The message goes once the options fit again.
TEST_F(OptionsPreviewTest, SheetComesBackWhenTheMarginFitsAgain) {
  Fake->Printers[0].Width = 700;
  Fake->Printers[0].Height = 500;
  KwPrinter->SetIndex(-1);
  TconfigForm& form = Open();
  ASSERT_EQ(Shown().Message.toStdString(), kNoRoom);
  form.OffsetTrackBar->setValue(0);
  const TShown shown = Shown();
  EXPECT_FALSE(shown.Picture.isNull());
  EXPECT_GT(shown.LinesPerPage, 0);
  EXPECT_TRUE(Errors.empty());
}

// Nothing is laid out while the dialog is hidden (it is made at start-up, even for a print
// without a window), and one change is one redraw.
TEST_F(OptionsPreviewTest, DrawsOnlyWhileShownAndOncePerChange) {
  int draws = 0;
  Form = std::make_unique<TconfigForm>();
  Form->SetPreview([&draws](QSize room) {
    ++draws;
    return PreviewSampleSheet(room);
  });
  Form->CreateControls();
  Form->PrintLineNumberChkBox->click();
  QTest::keyClick(Form->tabSpaceSpinBox, Qt::Key_Up);
  QCoreApplication::processEvents();
  EXPECT_EQ(draws, 0);

  Form->show();
  EXPECT_EQ(draws, 1);
  // The spin edit tells of the change by its value and by its text.
  QTest::keyClick(Form->tabSpaceSpinBox, Qt::Key_Up);
  QCoreApplication::processEvents();
  EXPECT_EQ(draws, 2);

  Form->CancelBtn->click();
  Form->PrintHeader->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(draws, 2);
}

}  // namespace
