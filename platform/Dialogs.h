// Standard modal message dialogs. The front end installs the windowed implementation; until then
// (and on a machine without a display) a dialog writes its text to standard error and answers at
// once: OK, or No for a question, which it then says on a line of its own ("自動応答: いいえ").
#pragma once

#include <functional>
#include <string>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYes = 1;
inline constexpr TMsgDlgButtons mbNo = 2;
inline constexpr TMsgDlgButtons mbOK = 4;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Caption of a dialog kind: "警告", "エラー", "情報", "確認".
const char* MsgDlgCaption(TMsgDlgType type);

// Shows `text` (UTF-8) centred on the screen and returns the button pressed.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

using TMessageDlgHandler =
    std::function<TModalResult(const std::string&, TMsgDlgType, TMsgDlgButtons)>;
// Installs the implementation behind MessageDlg and returns the previous one; an empty handler
// restores the standard-error one.
TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler);
