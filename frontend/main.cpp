#include "frontend/main.h"

#include <exception>

#include "jobs/PrintJobs.h"
#include "jobs/PrintRequests.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "settings/configForm.h"
#include "textinput/longFileName.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kNoDefaultPrinter = 2;
constexpr int kNotAllPrinted = 1;

}  // namespace

TForm1::TForm1(std::vector<std::string> commandLine, bool hideTaskbar)
    : CommandLine(std::move(commandLine)), HideTaskbar(hideTaskbar) {
  setWindowTitle("Quillmoor");
  try {
    FormCreate();
  } catch (const std::exception& e) {
    Application().HandleException(e);
  }
}

void TForm1::FormCreate() {
  try {
    KwPrinter->SetIndex(-1);
  } catch (const std::exception&) {
    MessageDlg("デフォルトのプリンターが設定されていません", TMsgDlgType::mtWarning, mbOK);
    Status = kNoDefaultPrinter;
    Application().Terminate();
  }

  {
    const TIniFile ini(SettingsFileName());
    move(ini.ReadInteger("Position", "left", 100), ini.ReadInteger("Position", "top", 100));
    ChangeSizeChecked = ini.ReadBool("Position", "enlarged", false);
    StayOnTopChecked = ini.ReadBool("Position", "stayontop", false);
  }

  // The window style (always on top) and the limiting of the position to the primary screen come
  // here with the icon window.

  configForm = new TconfigForm();

  // UpdateIconWindow comes here with the icon window.

  if (!CommandLine.empty()) {
    if (!PrintFileList(CommandLine, false) && Status == 0) Status = kNotAllPrinted;
    // A failed print ends the program too: on the command line there is no one to go on for.
    Application().Terminate();
  }

  setWindowTitle("Quillmoor");
}

bool TForm1::PrintFileList(const std::vector<std::string>& list, bool confirm) {
  // The command holds its own copy of the list: a command that has to wait outlives the caller's.
  return RunPrintCommand([list, confirm] {
    if (confirm) {
      std::string question = "以下のファイルを印刷します\r\n";
      for (const std::string& path : list) question += "\r\n" + GetLongFileName(path);
      if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return false;
    }
    std::vector<std::string> notPrinted;
    const int sheets = PrintFiles(list, PrintOptions().NextFileWithNewSheet, &notPrinted);
    if (confirm)
      MessageDlg("印刷処理が終了しました\r\n\r\nトータル枚数 " + std::to_string(sheets),
                 TMsgDlgType::mtInformation, mbOK);
    return notPrinted.empty();
  });
}
