// The main window inside the test process: its creation, place, menu, display toggles, drops and
// menu commands, with message dialogs answered by a stand-in, the notification area recorded,
// printers of the fake spooler or the built-in PDF printer, on a 1024 x 768 offscreen screen.
#include <gmock/gmock.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <optional>

#include "frontend/DesktopSession.h"
#include "frontend/FormRgn.h"
#include "frontend/ProgramForms.h"
#include "frontend/ProgressWindow.h"
#include "frontend/TrayIcon.h"
#include "frontend/about.h"
#include "frontend/main.h"
#include "frontend/print_clipboard.h"
#include "jobs/PrintProgress.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/QtCanvas.h"
#include "platform/ShellApi.h"
#include "platform/WidgetsDialogs.h"
#include "preview/PreviewForm.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printing/SystemSpooler.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "settings/configForm.h"
#include "tests/frontend/VexmoRun.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/FakeSpooler.h"
#include "tests/support/RecordedDialogs.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScopedSpooler.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// The screen the position is limited to; set before the application object starts.
[[maybe_unused]] const bool kScreen =
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUILLMOOR_OFFSCREEN_SCREEN, 1) == 0;
[[maybe_unused]] const bool kWidgets = UseWidgetsTestEnvironment();

}  // namespace

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().CancelTerminate();
    PrintOptions().Reset();
    Application().OnException = [this](const std::exception& e) { Errors.push_back(e.what()); };
  }
  void TearDown() override {
    Program.reset();
    Form = nullptr;
    FinalizeKwPrinters();
    Application().OnException = nullptr;
    PrintOptions().Reset();
  }

  // The fake spooler with the printers named, the first one the default.
  void FakePrinters(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      TFakePrinter printer;
      printer.Name = name;
      Fake->Printers.push_back(printer);
    }
    Fake->Default = names.empty() ? "" : names.front();
    InitializeKwPrinters();
  }
  // The system's spooler with no CUPS server answering: the built-in PDF printer alone, writing
  // into PdfFolder().
  void BuiltInPdfPrinter() {
    Scratch.SetEnv("CUPS_SERVER", Scratch / "no-cups.sock");
    SystemSpooler.emplace(SpoolerOver(CreateSystemSpooler(PdfFolder().string())));
    InstallFontSubstitutes();
    InitializeKwPrinters();
  }
  fs::path PdfFolder() const { return Scratch.Path() / "PDF"; }
  // Starts the program's forms as the program does; a second start ends the first one's forms.
  void Create(const std::vector<std::string>& commandLine, bool hideTaskbar = false,
              bool previewFirst = false) {
    Program.emplace(commandLine, previewFirst, hideTaskbar);
    Form = &Program->MainWindow();
  }
  void Settings(const std::string& text) { WriteFileBytes(Scratch.Path() / "vexmo.ini", text); }
  std::string Key(const std::string& key) {
    return TIniFile(SettingsFileName()).ReadString("Position", key, "(none)");
  }
  // The shape `picture` gives the window: its pixels other than green.
  static QRegion ShapeOf(const QImage& picture) {
    QRegion shape;
    for (const QRect& run : ShapeRuns(picture, picture.size(), clLime, QPoint())) shape += run;
    return shape;
  }
  // Drops `paths` (raw bytes) on the window as file URLs and lets the print command run.
  void Drop(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths)
      urls.push_back(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
    QMimeData data;
    data.setUrls(urls);
    // The drag enters first: it makes the window the drop's target.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();
  }
  std::string File(const std::string& name, const std::string& bytes) {
    WriteFileBytes(Scratch.Path() / name, bytes);
    return (Scratch.Path() / name).string();
  }
  bool PrintFileList(const std::vector<std::string>& list, bool confirm) {
    return Form->PrintFileList(list, confirm);
  }
  std::vector<std::string> JobTitles() {
    std::vector<std::string> titles;
    for (const TRecordedCall& call : Fake->Recorder.Of(TCallKind::StartDoc))
      titles.push_back(call.Text);
    return titles;
  }

  TFakeSpoolerGuard Fake;
  TScratchFolder Scratch;
  // The built-in PDF printer in place of the fake, for the tests that set it.
  std::optional<TScopedSpooler> SystemSpooler;
  TScopedOverride<SetSettingsFileName> SettingsFile{Scratch / "vexmo.ini"};
  std::optional<TProgramForms> Program;
  TForm1* Form = nullptr;
  std::vector<TShownDialog> Shown;
  std::vector<std::string> Errors;
  TModalResult Answer = mrNo;
  TScopedOverride<SetMessageDlgHandler> AnswerDialogs{RecordDialogs(Shown, Answer)};
  std::vector<unsigned> Shell;  // requests to the notification area
  TScopedOverride<SetShellNotifyIconHandler> RecordShell{
      [this](unsigned message, const TNotifyIconData&) {
        Shell.push_back(message);
        return true;
      }};
};

namespace {

TEST_F(Form1Test, WithoutADefaultPrinterItWarnsAndEndsWithStatusOne) {
  FakePrinters({});
  Create({File("a.txt", "x")});
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown[0].Text, "デフォルトのプリンターが設定されていません");
  EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Shown[0].Buttons, mbOK);
  EXPECT_EQ(Form->ExitStatus(), 1);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_TRUE(JobTitles().empty());
}

TEST_F(Form1Test, FilesOnTheCommandLinePrintWithoutQuestionsAndEndTheProgram) {
  WriteFileBytes(Scratch.Path() / "vexmo.ini",
                 "[Option]\nIgnoreConfirm=0\n[Position]\nleft=300\ntop=200\n");
  FakePrinters({"Fake"});
  Create({File("a.txt", "alpha"), File("b.txt", "beta")});
  EXPECT_TRUE(Shown.empty());
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(JobTitles(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(Form->ExitStatus(), 0);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(Form->pos(), QPoint(300, 200));
  ASSERT_NE(configForm, nullptr);  // the options dialog exists and has loaded the settings
  // The end request closes the window; only a close by the user keeps the place.
  Form->close();
  EXPECT_EQ(Key("left"), "300");
  EXPECT_EQ(Key("enlarged"), "(none)");
  EXPECT_EQ(Key("stayontop"), "(none)");
}

// Files of the command line previewed first: 印刷 prints them all, without a question, as the
// command line does; キャンセル prints nothing, and the run tells it by its status.
TEST_F(Form1Test, FilesOnTheCommandLinePreviewedFirstPrintFromThePreviewOnly) {
  FakePrinters({"Fake"});
  const struct {
    bool print;
    std::vector<std::string> jobs;
    int status;
  } cases[] = {{true, {"a.txt", "b.txt"}, 0}, {false, {}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.print ? "print" : "cancel");
    Application().CancelTerminate();
    Fake->Recorder.Calls.clear();
    QString shown;
    QWidget* parent = nullptr;
    const auto viewer = WhenModal<TPreviewForm>([&](TPreviewForm& preview) {
      WaitUntil([&] { return !preview.SheetText().endsWith('+'); });
      shown = preview.SheetText();
      parent = preview.parentWidget();
      (c.print ? preview.PrintButton : preview.CancelButton)->click();
    });
    Create({File("a.txt", "alpha"), File("b.txt", "beta")}, false, true);
    EXPECT_EQ(shown, "1 / 2");   // one job per file: a sheet each
    EXPECT_EQ(parent, nullptr);  // the icon window is not shown
    EXPECT_EQ(JobTitles(), c.jobs);
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Form->ExitStatus(), c.status);
    EXPECT_EQ(Form->PreviewClosed(), !c.print);
    EXPECT_TRUE(Application().Terminated());
  }
}

// The about box and the clipboard dialog open from the window's menu only: no start makes them,
// with or without files and display; the menu's first command that opens one makes both.
TEST_F(Form1Test, TheDialogsThatOnlyTheMenuOpensAreMadeAtTheirFirstUse) {
  FakePrinters({"Fake"});
  const struct {
    std::optional<std::string> display;
    std::vector<std::string> files;
  } cases[] = {
      {std::nullopt, {File("a.txt", "alpha")}},
      {":0", {File("a.txt", "alpha")}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    Scratch.SetEnv("DISPLAY", c.display);
    Scratch.SetEnv("WAYLAND_DISPLAY", std::nullopt);
    Application().CancelTerminate();
    Create(c.files);
    const std::string label =
        c.display.value_or("no display") + ", " + std::to_string(c.files.size()) + " file(s)";
    EXPECT_EQ(Application().Terminated(), !c.files.empty()) << label;
    ASSERT_NE(configForm, nullptr) << label;
    EXPECT_EQ(AboutBox, nullptr) << label;
    EXPECT_EQ(ClipboardPrintDialog, nullptr) << label;
    const auto user = WhenModal<TAboutBox>([](TAboutBox& dialog) { dialog.accept(); });
    Form->aboutMenu->trigger();
    EXPECT_NE(AboutBox, nullptr) << label;
    EXPECT_NE(ClipboardPrintDialog, nullptr) << label;
  }
}

// While files of the command line print, the tray icon's menu is there (HideTaskbar) and the
// print lets its commands run: the about box opens at once, and a clipboard print waits for the
// files and then asks for its title, though the start has not made either dialog yet.
TEST_F(Form1Test, TheMenusDialogsOpenWhileTheCommandLinePrints) {
  FakePrinters({"Fake"});
  Settings("[Option]\nHideTaskbar=1\n");
  QGuiApplication::clipboard()->setText("clip text\n");
  std::vector<std::string> opened;
  bool used = false;
  TPrintProgressHandler form;
  const TScopedOverride<SetPrintProgressHandler> user([&](const TPrintProgress& p) {
    if (form) form(p);
    if (used || p.Stage != TProgressStage::DocumentDone) return;
    used = true;
    TForm1* printing = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* candidate = dynamic_cast<TForm1*>(widget)) printing = candidate;
    ASSERT_NE(printing, nullptr);
    const auto about = WhenModal<TAboutBox>([&](TAboutBox& dialog) {
      opened.push_back("about");
      dialog.accept();
    });
    printing->aboutMenu->trigger();
    printing->PrintClipBoardMenu->trigger();
  });
  form = user.Replaced();
  const auto title = WhenModal<TClipboardPrintDialog>([&](TClipboardPrintDialog& dialog) {
    opened.push_back("clipboard");
    dialog.reject();
  });
  Create({File("a.txt", "alpha")});
  EXPECT_TRUE(used);
  EXPECT_EQ(opened, (std::vector<std::string>{"about", "clipboard"}));
  EXPECT_EQ(JobTitles(), std::vector<std::string>{"a.txt"});
  QGuiApplication::clipboard()->clear();
  // The main window hands the progress back, when it goes, to the handler it replaced: this
  // test's, which must not outlive the test.
  Program.reset();
  Form = nullptr;
}

TEST_F(Form1Test, AFileThatDidNotPrintGivesStatusOne) {
  FakePrinters({"Fake"});
  Create({File("a.txt", "alpha"), (Scratch.Path() / "gone.txt").string()});
  EXPECT_EQ(JobTitles(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(Form->ExitStatus(), 1);
}

TEST_F(Form1Test, AFailingRequestIsShownAndGivesStatusOne) {
  FakePrinters({"Fake"});
  Fake->Printers[0].RefuseJobs = true;
  Create({File("a.txt", "alpha")});
  EXPECT_EQ(Errors, std::vector<std::string>{"The queue Fake refuses jobs"});
  EXPECT_EQ(Form->ExitStatus(), 1);
  EXPECT_TRUE(Application().Terminated());
}

class ConfirmedListTest : public Form1Test, public ::testing::WithParamInterface<TModalResult> {};

TEST_P(ConfirmedListTest, AsksWithTheLongPathsAndReportsTheTotalAfterYes) {
  Answer = GetParam();
  FakePrinters({"Fake"});
  Create({});
  const std::string a = File("a.txt", "alpha"), b = File("b.txt", "beta");

  PrintFileList({a, b}, true);

  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown[0].Text, "以下のファイルを印刷します\r\n\r\n" + a + "\r\n" + b);
  EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Shown[0].Buttons, mbYesNo);
  if (Answer == mrYes) {
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[1].Text, "印刷処理が終了しました\r\n\r\nトータル枚数 2");
    EXPECT_EQ(Shown[1].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(JobTitles().size(), 2u);
  } else {
    EXPECT_EQ(Shown.size(), 1u);
    EXPECT_TRUE(JobTitles().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmedListTest, ::testing::Values(mrYes, mrNo),
                         [](const auto& info) { return info.param == mrYes ? "Yes" : "No"; });

// Nothing of the list loads: no sheet comes out, and the total says so.
TEST_F(Form1Test, APackedListOfMissingFilesPrintsNothingAndReportsZeroSheets) {
  Settings("[Option]\nNextFileWithNewSheet=0\n");
  FakePrinters({"Fake"});
  Create({});
  Answer = mrYes;
  const std::string gone = (Scratch.Path() / "gone.txt").string();
  const std::string lost = (Scratch.Path() / "lost.txt").string();

  EXPECT_FALSE(PrintFileList({gone, lost}, true));

  std::vector<std::string> texts;
  for (const TShownDialog& shown : Shown) texts.push_back(shown.Text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"以下のファイルを印刷します\r\n\r\n" + gone + "\r\n" + lost,
                                      gone + " は存在しません", lost + " は存在しません",
                                      "印刷処理が終了しました\r\n\r\nトータル枚数 0"}));
  EXPECT_TRUE(Fake->Recorder.Of(TCallKind::EndDoc).empty());
  EXPECT_FALSE(KwPrinter->Printing());
}

// On the built-in PDF printer, with no CUPS server answering.
TEST_F(Form1Test, ABinaryFilePrintsWhenTheQuestionIsAnsweredYes) {
  BuiltInPdfPrinter();
  const fs::path pdfFolder = PdfFolder();
  Answer = mrYes;
  const std::string binary = File("data.bin", std::string("\x01\x02\x03\x04", 4) + "payload");

  Create({binary});

  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_THAT(Shown[0].Text, HasSubstr("はバイナリファイルの可能性が有ります"));
  EXPECT_EQ(Form->ExitStatus(), 0);
  ASSERT_TRUE(fs::exists(pdfFolder / "data.bin.pdf"));
  EXPECT_THAT(PdfText(pdfFolder / "data.bin.pdf"), HasSubstr("payload"));
}

// A long file dropped with a short one behind it, cancelled in the progress window after a few
// pages: nothing of it reaches the PDF folder, the message says so, and the waiting drop prints.
TEST_F(Form1Test, CancelInTheProgressWindowDropsTheJobAndTheWaitingDropPrintsAfterIt) {
  BuiltInPdfPrinter();
  const fs::path pdfFolder = PdfFolder();
  Settings("[Option]\nHideTaskbar=1\n");
  Create({});
  Answer = mrYes;
  std::string lines;
  for (int i = 1; i <= 3000; ++i) lines += "line " + std::to_string(i) + "\n";
  const std::string big = File("big.txt", lines), waiting = File("waiting.txt", "short\n");

  ASSERT_NE(Form->ProgressWindow1, nullptr);
  TProgressWindow& window = *Form->ProgressWindow1;
  std::int64_t now = 0;
  window.Clock = [&now] { return now += 100; };
  // The user: drops a second file at page 3, reads the window at page 6 and presses キャンセル.
  std::string seen, tip;
  TPrintProgressHandler form;
  const TScopedOverride<SetPrintProgressHandler> watch([&](const TPrintProgress& p) {
    form(p);
    if (p.Stage != TProgressStage::Page || p.FileName != "big.txt") return;
    if (p.Page == 3) {
      EXPECT_FALSE(PrintFileList({waiting}, true));  // waits for the running one
    }
    if (p.Page != 6) return;
    EXPECT_TRUE(window.isVisible());
    seen = window.FileLabel->text().toStdString() + " | " + window.PageLabel->text().toStdString() +
           " | " + window.WaitingLabel->text().toStdString();
    tip = Form->TrayIcon1->TipHelp();
    window.CancelBtn->click();
  });
  form = watch.Replaced();

  EXPECT_FALSE(PrintFileList({big}, true));

  EXPECT_EQ(seen,
            "ファイル (1/1)  big.txt | ページ 6    枚数 3 | このあと 1 件の印刷が待っています");
  EXPECT_TRUE(tip.starts_with("Quillmoor 印刷中 1/1 ")) << tip;
  std::vector<std::string> texts;
  for (const TShownDialog& shown : Shown) texts.push_back(shown.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "以下のファイルを印刷します\r\n\r\n" + big,
                       "印刷を中止しました\r\n\r\n中止までにプリンターへ送った枚数 0",
                       "以下のファイルを印刷します\r\n\r\n" + waiting,
                       "印刷処理が終了しました\r\n\r\nトータル枚数 1",
                   }));
  std::vector<std::string> pdfs;
  for (const auto& entry : fs::directory_iterator(pdfFolder))
    pdfs.push_back(entry.path().filename().string());
  EXPECT_EQ(pdfs, std::vector<std::string>{"waiting.txt.pdf"});
  EXPECT_THAT(PdfText(pdfFolder / "waiting.txt.pdf"), HasSubstr("short"));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Form->TrayIcon1->TipHelp(), "Quillmoor");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Form1Test, WithoutSettingsTheSmallIconSitsAt100WithATaskbarEntryAndNoTrayIcon) {
  FakePrinters({"Fake"});
  Create({});
  EXPECT_TRUE(Errors.empty());
  EXPECT_FALSE(Application().Terminated());
  EXPECT_EQ(Form->pos(), QPoint(100, 100));
  EXPECT_EQ(Form->size(), QSize(32, 32));
  EXPECT_EQ(Form->windowTitle(), "Quillmoor");
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(Form->windowType(), Qt::Window);  // a tool window would have no taskbar entry
  EXPECT_FALSE(Form->ChangeSize->isChecked());
  EXPECT_FALSE(Form->StayOnTop->isChecked());
  EXPECT_FALSE(Form->TrayIcon1->Visible());
  EXPECT_TRUE(Shell.empty());
  // Shaped from the 32 x 32 picture with the green cut away.
  EXPECT_EQ(Form->mask(), ShapeOf(Form->NormalSizeIcon));
  EXPECT_NE(Form->mask(), QRegion(0, 0, 32, 32));
}

struct TPlaceCase {
  const char* Name;
  int Left, Top;
  QPoint Expected;
};

void PrintTo(const TPlaceCase& place, std::ostream* out) {
  *out << place.Name;
}

class PlaceTest : public Form1Test, public ::testing::WithParamInterface<TPlaceCase> {};

// Limited with the designed 266 x 117, not the icon's 32 x 32.
TEST_P(PlaceTest, ThePlaceIsLimitedToThePrimaryScreen) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
  Settings("[Position]\nleft=" + std::to_string(GetParam().Left) +
           "\ntop=" + std::to_string(GetParam().Top) + "\n");
  FakePrinters({"Fake"});
  Create({});
  EXPECT_EQ(Form->pos(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceTest,
                         ::testing::Values(TPlaceCase{"Inside", 300, 200, {300, 200}},
                                           TPlaceCase{"FarRightAndDown", 5000, 5000, {758, 651}},
                                           TPlaceCase{"JustFits", 758, 651, {758, 651}},
                                           TPlaceCase{"Negative", -50, -50, {0, 0}}),
                         [](const auto& info) { return info.param.Name; });

TEST_F(Form1Test, DoubleSizeToggledTwiceGivesBackTheSmallIconAtTheSameCorner) {
  Settings("[Position]\nleft=400\ntop=300\n");
  FakePrinters({"Fake"});
  Create({});
  Form->ChangeSize->trigger();
  EXPECT_TRUE(Form->ChangeSize->isChecked());
  EXPECT_EQ(Form->geometry(), QRect(400, 300, 64, 64));
  EXPECT_EQ(Form->mask(), ShapeOf(Form->DoubleSizeIcon));
  Form->ChangeSize->trigger();
  EXPECT_FALSE(Form->ChangeSize->isChecked());
  EXPECT_EQ(Form->geometry(), QRect(400, 300, 32, 32));
  EXPECT_EQ(Form->mask(), ShapeOf(Form->NormalSizeIcon));
}

TEST_F(Form1Test, AlwaysOnTopKeepsShapePlaceAndTrayIconOfAToolWindow) {
  Settings("[Option]\nHideTaskbar=1\n[Position]\nleft=200\ntop=150\nenlarged=1\n");
  FakePrinters({"Fake"});
  Create({}, true);
  Form->show();
  EXPECT_EQ(Form->windowType(), Qt::Tool);
  EXPECT_TRUE(Form->TrayIcon1->Visible());
  EXPECT_EQ(Shell, std::vector<unsigned>{NIM_ADD});
  const QRegion shape = Form->mask();
  EXPECT_EQ(shape, ShapeOf(Form->DoubleSizeIcon));

  Form->StayOnTop->trigger();
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Form->windowType(), Qt::Tool);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->geometry(), QRect(200, 150, 64, 64));
  EXPECT_EQ(Form->mask(), shape);
  EXPECT_TRUE(Form->TrayIcon1->Visible());
  EXPECT_EQ(Shell, (std::vector<unsigned>{NIM_ADD, NIM_DELETE, NIM_ADD}));

  Form->StayOnTop->trigger();
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Form->geometry(), QRect(200, 150, 64, 64));
  EXPECT_EQ(Form->mask(), shape);
}

TEST_F(Form1Test, TheTrayIconFollowsTheOptionAtTheNextToggle) {
  FakePrinters({"Fake"});
  Create({});
  configForm->CreateControls();
  configForm->HideTaskbar->setChecked(true);
  EXPECT_FALSE(Form->TrayIcon1->Visible());
  Form->ChangeSize->trigger();
  EXPECT_TRUE(Form->TrayIcon1->Visible());
  EXPECT_EQ(Form->windowType(), Qt::Window);  // the taskbar entry stays until the next start
  configForm->HideTaskbar->setChecked(false);
  Form->ChangeSize->trigger();
  EXPECT_FALSE(Form->TrayIcon1->Visible());
  EXPECT_EQ(Shell, (std::vector<unsigned>{NIM_ADD, NIM_DELETE}));
}

TEST_F(Form1Test, ARefusedTrayIconIsShownAndTheWindowRunsOn) {
  Settings("[Option]\nHideTaskbar=1\n");
  const TScopedOverride<SetShellNotifyIconHandler> refusing(
      [](unsigned, const TNotifyIconData&) { return false; });
  FakePrinters({"Fake"});
  Create({File("a.txt", "alpha")}, true);
  EXPECT_EQ(Errors, std::vector<std::string>{"タスクトレイにアイコンを登録できません。"});
  // The command line is not printed and the program does not end.
  EXPECT_TRUE(JobTitles().empty());
  EXPECT_FALSE(Application().Terminated());
}

TEST_F(Form1Test, ExitWritesThePlaceAndTheDisplayMarksAndEndsTheProgram) {
  FakePrinters({"Fake"});
  Create({});
  Form->show();
  Form->move(321, 123);
  Form->ChangeSize->trigger();
  Form->StayOnTop->trigger();
  EXPECT_EQ(Key("left"), "(none)");
  Form->ExitMenu->trigger();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Key("left"), "321");
  EXPECT_EQ(Key("top"), "123");
  EXPECT_EQ(Key("enlarged"), "1");
  EXPECT_EQ(Key("stayontop"), "1");
  EXPECT_TRUE(Application().Terminated());

  // The next start puts it back.
  Create({});
  EXPECT_EQ(Form->geometry(), QRect(321, 123, 64, 64));
  EXPECT_TRUE(Form->StayOnTop->isChecked());
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The options are written when the program ends, not when the options dialog goes; a save that
// fails is shown in the error box.
TEST_F(Form1Test, TheEndSavesTheOptionsAndShowsASaveThatFails) {
  FakePrinters({"Fake"});
  Create({});
  const auto storedFont = [&] {
    return TIniFile(SettingsFileName()).ReadString("Font", "Name", "");
  };
  // A font chosen during the run survives without the options dialog's OK.
  PrintOptions().FontName = "IPAGothic";
  Program->SaveSettings();
  EXPECT_EQ(storedFont(), "IPAGothic");
  PrintOptions().FontName = "IPAMincho";
  Program.reset();
  EXPECT_EQ(storedFont(), "IPAGothic");

  Create({});
  WriteFileBytes(Scratch.Path() / "folder", "");
  const std::string unwritable = (Scratch.Path() / "folder/vexmo.ini").string();
  SetSettingsFileName(unwritable);
  Program->SaveSettings();
  EXPECT_EQ(Errors, std::vector<std::string>{unwritable + " に書き込めません"});
}

// Each program-wide name points at its form while the form exists, and is cleared before the form
// goes, so that nothing reaches a form half destroyed.
TEST_F(Form1Test, TheFormsNamesPointAtThemUntilTheyGo) {
  FakePrinters({"Fake"});
  Create({});
  const auto user = WhenModal<TAboutBox>([](TAboutBox& dialog) { dialog.accept(); });
  Form->aboutMenu->trigger();
  EXPECT_EQ(Form1, Form);
  ASSERT_NE(configForm, nullptr);
  ASSERT_NE(AboutBox, nullptr);
  ASSERT_NE(ClipboardPrintDialog, nullptr);
  EXPECT_FALSE(AboutBox->isVisible());
  EXPECT_FALSE(ClipboardPrintDialog->isVisible());
  std::vector<std::string> namedWhileGoing;
  const auto watch = [&](QObject* form, const char* name, auto*& global) {
    QObject::connect(form, &QObject::destroyed, [&namedWhileGoing, name, &global] {
      if (global) namedWhileGoing.push_back(name);
    });
  };
  watch(Form1, "Form1", Form1);
  watch(configForm, "configForm", configForm);
  watch(AboutBox, "AboutBox", AboutBox);
  watch(ClipboardPrintDialog, "ClipboardPrintDialog", ClipboardPrintDialog);
  Program.reset();
  EXPECT_TRUE(namedWhileGoing.empty()) << testing::PrintToString(namedWhileGoing);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(configForm, nullptr);
  EXPECT_EQ(AboutBox, nullptr);
  EXPECT_EQ(ClipboardPrintDialog, nullptr);
}

TEST_F(Form1Test, TheMenuHoldsEveryItemInOrder) {
  FakePrinters({"Fake"});
  Create({});
  struct TItem {
    QAction* Action;
    const char* Caption;  // "-" for a separator
    bool Check;
  };
  const std::vector<TItem> items = {
      {Form->PrintFileMenu, "ファイルを印刷...", false},
      {Form->PrintPreviewMenu, "印刷プレビュー...", false},
      {Form->PrintClipBoardMenu, "クリップボードを印刷...", false},
      {Form->N1, "-", false},
      {Form->ConfigMenu, "オプション...", false},
      {Form->FontChangeMenu, "印刷フォントの変更...", false},
      {Form->PrinterSetupMenu, "プリンターの設定...", false},
      {Form->ChangeSize, "アイコンをダブルサイズにする", true},
      {Form->StayOnTop, "常に手前に表示", true},
      {Form->AutostartMenu, "ログイン時に起動する", true},
      {Form->N2, "-", false},
      {Form->aboutMenu, "Quillmoorについて...", false},
      {Form->ExitMenu, "終了", false},
  };
  const QList<QAction*> actions = Form->PopupMenu1->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].Caption);
    EXPECT_EQ(actions[i], items[i].Action);
    const bool separator = std::string(items[i].Caption) == "-";
    EXPECT_EQ(actions[i]->isSeparator(), separator);
    if (!separator) {
      EXPECT_EQ(actions[i]->text().toStdString(), items[i].Caption);
    }
    EXPECT_EQ(actions[i]->isCheckable(), items[i].Check);
  }
  EXPECT_EQ(Form->FormRgn1->PopupMenu, Form->PopupMenu1);
  EXPECT_EQ(Form->TrayIcon1->RBPopupMenu, Form->PopupMenu1);
  EXPECT_EQ(Form->TrayIcon1->TipHelp(), "Quillmoor");
  EXPECT_FALSE(Form->TrayIcon1->Icon().isNull());
}

TEST(DroppedPathsTest, FileUrlsBecomeLocalPathsAsBytes) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"file:///tmp/a.txt", "/tmp/a.txt"},
      {"file:///tmp/with%20space.txt", "/tmp/with space.txt"},
      {"file:///tmp/%E6%97%A5%E6%9C%AC.txt", "/tmp/日本.txt"},
      {"file:///tmp/sjis%93%FA%96%7B.txt", "/tmp/sjis\x93\xfa\x96\x7b.txt"},  // not UTF-8
      {"file:///tmp/percent%25.txt", "/tmp/percent%.txt"},
  };
  for (const auto& [url, path] : cases) {
    QMimeData data;
    data.setData("text/uri-list", QByteArray(url) + "\r\n");
    EXPECT_EQ(DroppedPaths(data), std::vector<std::string>{path}) << url;
  }
  QMimeData web;
  web.setData("text/uri-list", "https://example.org/a.txt\r\n");
  EXPECT_TRUE(DroppedPaths(web).empty());
}

class DropTest : public Form1Test, public ::testing::WithParamInterface<bool> {};

TEST_P(DropTest, ThreeDroppedFilesAreAskedForPrintedAndTotalled) {
  const bool ignoreConfirm = GetParam();
  Settings(std::string("[Option]\nIgnoreConfirm=") + (ignoreConfirm ? "1" : "0") + "\n");
  FakePrinters({"Fake"});
  Create({});
  Answer = mrYes;
  const std::vector<std::string> files = {File("a.txt", "alpha"), File("b b.txt", "beta"),
                                          File("日本語.txt", "gamma")};
  Drop(files);
  EXPECT_TRUE(WaitUntil([&] { return JobTitles().size() == 3; }));
  EXPECT_EQ(JobTitles(),
            (std::vector<std::string>{"a.txt", "b b.txt", "\x93\xfa\x96\x7b\x8c\xea.txt"}));
  if (ignoreConfirm) {
    EXPECT_TRUE(Shown.empty());
    return;
  }
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Text, "以下のファイルを印刷します\r\n\r\n" + files[0] + "\r\n" + files[1] +
                               "\r\n" + files[2]);
  EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Shown[1].Text, "印刷処理が終了しました\r\n\r\nトータル枚数 3");
}

INSTANTIATE_TEST_SUITE_P(IgnoreConfirm, DropTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Set" : "Clear"; });

TEST_F(Form1Test, ADroppedPathAnsweredNoPrintsNothing) {
  FakePrinters({"Fake"});
  Create({});
  Drop({File("a.txt", "alpha")});
  EXPECT_TRUE(WaitUntil([&] { return !Shown.empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown.size(), 1u);
  EXPECT_TRUE(JobTitles().empty());
}

// A name cut to 255 bytes would name another file, or none.
TEST_F(Form1Test, ADroppedPathLongerThan255BytesPrintsWhole) {
  Settings("[Option]\nIgnoreConfirm=1\n");
  FakePrinters({"Fake"});
  Create({});
  const std::string folder(120, 'd');
  const std::string name = std::string(150, 'n') + ".txt";
  const std::string path = File(folder + "/" + name, "long");
  ASSERT_GT(path.size(), 255u);
  Drop({path});
  EXPECT_TRUE(WaitUntil([&] { return !JobTitles().empty(); }));
  EXPECT_EQ(JobTitles(), std::vector<std::string>{name});
  EXPECT_TRUE(Shown.empty());
}

TEST_F(Form1Test, TheFileDialogPrintsTheChosenFiles) {
  FakePrinters({"Fake"});
  Create({});
  Answer = mrYes;
  const std::string a = File("a.txt", "alpha"), b = File("b.txt", "beta");
  const auto user = WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "印刷ファイルの選択");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_TRUE(dialog.nameFilters().isEmpty() ||
                dialog.nameFilters() == QStringList{"All Files (*)"});
    dialog.setDirectory(QString::fromStdString(Scratch.Path().string()));
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText("\"a.txt\" \"b.txt\"");
    static_cast<QDialog&>(dialog).accept();
  });
  Form->PrintFileMenu->trigger();
  EXPECT_EQ(JobTitles(), (std::vector<std::string>{"a.txt", "b.txt"}));
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Text, "以下のファイルを印刷します\r\n\r\n" + a + "\r\n" + b);
  EXPECT_EQ(Shown[1].Text, "印刷処理が終了しました\r\n\r\nトータル枚数 2");

  const auto cancel = WhenModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  Form->PrintFileMenu->trigger();
  EXPECT_EQ(JobTitles().size(), 2u);
  EXPECT_EQ(Shown.size(), 2u);
}

// The preview shows the chosen files' sheets; 印刷 prints them without asking again, キャンセル
// prints nothing.
TEST_F(Form1Test, ThePreviewShowsTheChosenFilesAndPrintsThemOnRequest) {
  FakePrinters({"Fake"});
  Create({});
  File("a.txt", "alpha");
  const auto choose = [&] {
    return WhenModal<QFileDialog>([&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle(), "印刷ファイルの選択");
      dialog.setDirectory(QString::fromStdString(Scratch.Path().string()));
      dialog.findChild<QLineEdit*>("fileNameEdit")->setText("a.txt");
      static_cast<QDialog&>(dialog).accept();
    });
  };
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print ? "print" : "cancel");
    const auto user = choose();
    QString shown;
    const auto viewer = WhenModal<TPreviewForm>([&](TPreviewForm& preview) {
      WaitUntil([&] { return !preview.SheetText().endsWith('+'); });
      shown = preview.SheetText();
      (print ? preview.PrintButton : preview.CancelButton)->click();
    });
    Form->PrintPreviewMenu->trigger();
    EXPECT_EQ(shown, "1 / 1");
  }
  EXPECT_TRUE(WaitUntil([&] { return !JobTitles().empty(); }));
  EXPECT_EQ(JobTitles(), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(Shown.empty());
}

struct TFontCase {
  const char* Family;
  int Size;
  TFontPitch Pitch;
};

TEST_F(Form1Test, TheFontDialogsChoiceIsThePrintFontAndCancelKeepsIt) {
  FakePrinters({"Fake"});
  Create({});
  for (const TFontCase& choice : {TFontCase{"DejaVu Sans", 12, TFontPitch::fpVariable},
                                  TFontCase{"DejaVu Sans Mono", 9, TFontPitch::fpFixed}}) {
    SCOPED_TRACE(choice.Family);
    const auto user = WhenModal<QFontDialog>([&](QFontDialog& dialog) {
      dialog.setCurrentFont(QFont(choice.Family, choice.Size));
      dialog.accept();
    });
    Form->FontChangeMenu->trigger();
    EXPECT_EQ(PrintOptions().FontName, choice.Family);
    EXPECT_EQ(PrintOptions().FontSize, choice.Size);
    EXPECT_EQ(PrintOptions().FontPitch, choice.Pitch);
  }
  const auto cancel = WhenModal<QFontDialog>([](QFontDialog& dialog) {
    // The dialog opens on the print font.
    EXPECT_EQ(dialog.currentFont().pointSize(), 9);
    dialog.setCurrentFont(QFont("DejaVu Serif", 20));
    dialog.reject();
  });
  Form->FontChangeMenu->trigger();
  EXPECT_EQ(PrintOptions().FontName, "DejaVu Sans Mono");
  EXPECT_EQ(PrintOptions().FontSize, 9);
  EXPECT_EQ(PrintOptions().FontPitch, TFontPitch::fpFixed);
}

// The designed print font is a name the platform substitutes; the dialog shows the family that
// prints, without an effects part, and OK without a choice keeps the stored name.
TEST_F(Form1Test, TheFontDialogOpensOnTheSubstitutedPrintFontAndOkKeepsIt) {
  ASSERT_TRUE(InstallFontSubstitutes().empty());
  FakePrinters({"Fake"});
  Create({});
  ASSERT_EQ(PrintOptions().FontName, "ＭＳ 明朝");
  const std::string printing = QFontInfo(QFont("ＭＳ 明朝")).family().toStdString();
  ASSERT_NE(printing, "ＭＳ 明朝");
  std::string shownFamily;
  int shownSize = 0;
  int visibleCheckBoxes = -1;
  const auto user = WhenModal<QFontDialog>([&](QFontDialog& dialog) {
    shownFamily = dialog.currentFont().family().toStdString();
    shownSize = dialog.currentFont().pointSize();
    visibleCheckBoxes = 0;
    for (const QCheckBox* box : dialog.findChildren<QCheckBox*>())
      visibleCheckBoxes += box->isVisibleTo(&dialog);
    dialog.accept();
  });
  Form->FontChangeMenu->trigger();
  EXPECT_EQ(shownFamily, printing);
  EXPECT_EQ(shownSize, 7);
  EXPECT_EQ(visibleCheckBoxes, 0) << "underline or strike-out offered";
  EXPECT_EQ(PrintOptions().FontName, "ＭＳ 明朝");
  EXPECT_EQ(PrintOptions().FontSize, 7);
  EXPECT_EQ(PrintOptions().FontPitch, TFontPitch::fpFixed);

  // Only the size changed: the name stays too.
  const auto bigger = WhenModal<QFontDialog>([&](QFontDialog& dialog) {
    QFont font = dialog.currentFont();
    font.setPointSize(10);
    dialog.setCurrentFont(font);
    dialog.accept();
  });
  Form->FontChangeMenu->trigger();
  EXPECT_EQ(PrintOptions().FontName, "ＭＳ 明朝");
  EXPECT_EQ(PrintOptions().FontSize, 10);
}

// The autostart item writes the session's entry for this executable and removes it again; the
// entry passes the desktop-entry validator, also for a path that needs quoting.
TEST_F(Form1Test, TheAutostartItemWritesAndRemovesTheSessionEntry) {
  const std::string config = (Scratch.Path() / "config").string();
  Scratch.SetEnv("XDG_CONFIG_HOME", config);
  const std::string entry = config + "/autostart/quillmoor.desktop";
  ASSERT_EQ(AutostartEntryPath(), entry);
  FakePrinters({"Fake"});
  Create({});
  EXPECT_FALSE(Form->AutostartMenu->isChecked());

  Form->AutostartMenu->trigger();
  EXPECT_TRUE(Form->AutostartMenu->isChecked());
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  EXPECT_THAT(ReadFileBytes(entry), HasSubstr("\nExec=" + self + "\n"));
  // What the desktop-entry validator says of the entry; empty when it finds nothing wrong.
  const auto complaints = [&] {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start("desktop-file-validate", {QString::fromStdString(entry)});
    if (!validator.waitForFinished(60000)) return std::string("no answer within 60 s");
    const std::string said = validator.readAll().toStdString();
    return validator.exitCode() == 0 ? said
                                     : "status " + std::to_string(validator.exitCode()) + said;
  };
  EXPECT_EQ(complaints(), "");

  SetAutostart(true, "/opt/my apps/vexmo$1");
  EXPECT_THAT(ReadFileBytes(entry), HasSubstr("\nExec=\"/opt/my apps/vexmo\\\\$1\"\n"));
  EXPECT_EQ(complaints(), "");

  Form->AutostartMenu->trigger();
  EXPECT_FALSE(Form->AutostartMenu->isChecked());
  EXPECT_FALSE(fs::exists(entry));

  // A folder that cannot be written: the message goes on to the error box; the mark stays off.
  fs::remove(config + "/autostart");
  WriteFileBytes(config + "/autostart", "not a folder");
  ExpectThrowWithMessage<EInOutError>([&] { Form->AutostartMenu->trigger(); },
                                      "自動起動の設定を書き込めません: " + entry);
  EXPECT_FALSE(Form->AutostartMenu->isChecked());
}

TEST_F(Form1Test, TheClipboardCommandPrintsUnderTheTypedTitle) {
  FakePrinters({"Fake"});
  Create({});
  QGuiApplication::clipboard()->setText("clip text\n");
  const auto user = WhenModal<TClipboardPrintDialog>([](TClipboardPrintDialog& dialog) {
    dialog.ClipboardTitle->setText("memo");
    dialog.accept();
  });
  Form->PrintClipBoardMenu->trigger();
  EXPECT_EQ(JobTitles(), std::vector<std::string>{"memo"});
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, "印刷処理が終了しました\r\n\r\nトータル枚数 1");
  QGuiApplication::clipboard()->clear();
}

TEST_F(Form1Test, TheOptionsAboutAndPrinterSetupCommandsOpenTheirDialogs) {
  FakePrinters({"Fake"});
  Create({});
  std::vector<std::string> opened;
  const auto options = WhenModal<TconfigForm>([&](TconfigForm& dialog) {
    opened.push_back("options");
    dialog.reject();
  });
  Form->ConfigMenu->trigger();
  const auto about = WhenModal<TAboutBox>([&](TAboutBox& dialog) {
    opened.push_back(dialog.windowTitle().toStdString());
    dialog.accept();
  });
  Form->aboutMenu->trigger();
  const auto setup = WhenModal<TPrinterSetupForm>([&](TPrinterSetupForm& dialog) {
    opened.push_back(dialog.ChosenDevice());
    dialog.reject();
  });
  Form->PrinterSetupMenu->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"options", "バージョン情報", "Fake"}));
}

// Chosen in the open menu as a user does, so the exception passes through the event dispatch.
TEST_F(Form1Test, AnExceptionFromAMenuCommandGoesToTheErrorBoxAndTheProgramGoesOn) {
  FakePrinters({});  // the setup dialog has no printer to show
  Create({});
  std::vector<std::string> boxes;
  const TScopedOverride<SetErrorBoxHandler> recordBoxes(
      [&](const std::string& text) { boxes.push_back(text); });
  Form->show();
  Form->PopupMenu1->popup(Form->pos());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->PopupMenu1));
  Form->PopupMenu1->setActiveAction(Form->PrinterSetupMenu);
  QTest::keyClick(Form->PopupMenu1, Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes, std::vector<std::string>{"デフォルトのプリンターが選択されていません."});
  // The window still answers its menu.
  Form->ChangeSize->trigger();
  EXPECT_EQ(Form->size(), QSize(64, 64));
}

}  // namespace
