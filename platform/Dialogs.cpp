/*
 * Passes every message dialog to one replaceable handler, which until another is installed writes
 * to standard error and answers without waiting.
 */
#include "platform/Dialogs.h"

#include <iostream>

namespace {

TModalResult StandardErrorDialog(const std::string& text, TMsgDlgType type,
                                 TMsgDlgButtons buttons) {
  std::cerr << MsgDlgCaption(type) << ": " << text << std::endl;
  // A question whose Yes would act unasked is answered No, and the reader is told so.
  if (buttons & mbNo) {
    std::cerr << "自動応答: いいえ" << std::endl;
    return mrNo;
  }
  return mrOk;
}

TMessageDlgHandler& Handler() {
  // Built on first use, so a call made during static initialisation still finds a working handler.
  static TMessageDlgHandler handler = StandardErrorDialog;
  return handler;
}

}  // namespace

const char* MsgDlgCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return "警告";
    case TMsgDlgType::mtError:
      return "エラー";
    case TMsgDlgType::mtInformation:
      return "情報";
    case TMsgDlgType::mtConfirmation:
      return "確認";
  }
  return "";
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return Handler()(text, type, buttons);
}

TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler) {
  if (!handler) handler = StandardErrorDialog;
  // After the swap `handler` holds the previous implementation, which the caller can pass back
  // later to reinstate it.
  std::swap(Handler(), handler);
  return handler;
}
