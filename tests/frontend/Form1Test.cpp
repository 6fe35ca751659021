// The main window's creation and its print command for file lists, inside the test process:
// message dialogs answered by a stand-in, printers of the fake spooler or the built-in PDF printer.
#include <gmock/gmock.h>

#include "frontend/main.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Printers.h"
#include "platform/QtCanvas.h"
#include "platform/SystemSpooler.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "settings/configForm.h"
#include "tests/frontend/VexmoRun.h"
#include "tests/support/FakeSpooler.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

[[maybe_unused]] const bool kWidgets = UseWidgetsTestEnvironment();

struct TShown {
  std::string Text;
  TMsgDlgType Type;
  TMsgDlgButtons Buttons;
};

}  // namespace

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintOptions().Reset();
    SetSettingsFileName((Scratch.Path() / "vexmo.ini").string());
    PreviousDialogs = SetMessageDlgHandler(
        [this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
          Shown.push_back({text, type, buttons});
          return (buttons & mbYes) ? Answer : mrOk;
        });
    Application().OnException = [this](const std::exception& e) { Errors.push_back(e.what()); };
  }
  void TearDown() override {
    Form.reset();
    delete configForm;
    configForm = nullptr;
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    Application().OnException = nullptr;
    SetMessageDlgHandler(PreviousDialogs);
    SetSettingsFileName("");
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
  void Create(const std::vector<std::string>& commandLine) {
    Form = std::make_unique<TForm1>(commandLine, false);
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
  std::unique_ptr<TForm1> Form;
  std::vector<TShown> Shown;
  std::vector<std::string> Errors;
  TModalResult Answer = mrNo;
  TMessageDlgHandler PreviousDialogs;
};

namespace {

TEST_F(Form1Test, WithoutADefaultPrinterItWarnsAndEndsWithStatusTwo) {
  FakePrinters({});
  Create({File("a.txt", "x")});
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown[0].Text, "デフォルトのプリンターが設定されていません");
  EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Shown[0].Buttons, mbOK);
  EXPECT_EQ(Form->ExitStatus(), 2);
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

// On the built-in PDF printer, with no CUPS server answering.
TEST_F(Form1Test, ABinaryFilePrintsWhenTheQuestionIsAnsweredYes) {
  TScopedEnv cups("CUPS_SERVER", (Scratch.Path() / "no-cups.sock").string());
  const fs::path pdfFolder = Scratch.Path() / "PDF";
  SetSpooler(CreateSystemSpooler(pdfFolder.string()));
  SetPrinterObject(nullptr);
  InstallFontSubstitutes();
  InitializeKwPrinters();
  Answer = mrYes;
  const std::string binary = File("data.bin", std::string("\x01\x02\x03\x04", 4) + "payload");

  Create({binary});

  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_THAT(Shown[0].Text, HasSubstr("はバイナリファイルの可能性が有ります"));
  EXPECT_EQ(Form->ExitStatus(), 0);
  ASSERT_TRUE(fs::exists(pdfFolder / "data.bin.pdf"));
  EXPECT_THAT(PdfText(pdfFolder / "data.bin.pdf"), HasSubstr("payload"));
}

}  // namespace
