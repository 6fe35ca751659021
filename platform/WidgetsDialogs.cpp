/*
 * Builds the message and error boxes, translates the button pressed into a modal result, and keeps
 * the handler that shows error texts. An escaped exception takes the path ShowException,
 * ErrorBoxText, current handler; that handler writes to standard error until SetErrorBoxHandler
 * installs another, such as WindowedErrorBox.
 */
#include "platform/WidgetsDialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <iostream>

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

void StandardErrorBox(const std::string& text) {
  std::cerr << "Quillmoor: " << text << std::endl;
}

// The handler is created on first use, so it is ready however early another unit installs or calls
// one.
TErrorBoxHandler& ErrorBoxHandler() {
  static TErrorBoxHandler handler = StandardErrorBox;
  return handler;
}

}  // namespace

std::unique_ptr<QMessageBox> CreateMessageDlgBox(const std::string& text, TMsgDlgType type,
                                                 TMsgDlgButtons buttons) {
  // Without a parent the box is centred on the screen.
  auto box = std::make_unique<QMessageBox>(IconOf(type), QString::fromUtf8(MsgDlgCaption(type)),
                                           QString::fromUtf8(text));
  if (buttons & mbYes) box->setDefaultButton(box->addButton("はい(&Y)", QMessageBox::YesRole));
  if (buttons & mbNo) box->setEscapeButton(box->addButton("いいえ(&N)", QMessageBox::NoRole));
  // OK also appears when neither Yes nor No was asked for, so the box is never without a button.
  // Beside them it takes just the roles still free: with Yes and OK, Enter means Yes and Escape
  // means OK.
  if ((buttons & mbOK) || !(buttons & mbYesNo)) {
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    if (!box->defaultButton()) box->setDefaultButton(ok);
    if (!box->escapeButton()) box->setEscapeButton(ok);
  }
  return box;
}

TModalResult WindowedMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  const auto box = CreateMessageDlgBox(text, type, buttons);
  box->exec();
  // The roles given in CreateMessageDlgBox decide the result. Qt counts Escape as a click on the
  // escape button, so it yields mrNo wherever No is shown.
  switch (box->buttonRole(box->clickedButton())) {
    case QMessageBox::YesRole:
      return mrYes;
    case QMessageBox::NoRole:
      return mrNo;
    default:
      return mrOk;
  }
}

// "Disk full" gains a period because "l" sorts above "."; "Done." and "Really!" stay as they are,
// and so does an empty message. The cast matters where char is signed: bytes from 0x80 up would
// otherwise compare as negative.
std::string ErrorBoxText(const std::string& message) {
  // Every byte of a multi-byte UTF-8 character is 0x80 or above, like the character itself, so the
  // last byte orders against "." exactly as the last character does.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::unique_ptr<QMessageBox> CreateErrorBox(const std::string& text) {
  return std::make_unique<QMessageBox>(QMessageBox::Critical, "Quillmoor", QString::fromUtf8(text),
                                       QMessageBox::Ok);
}

void WindowedErrorBox(const std::string& text) {
  CreateErrorBox(text)->exec();
}

TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler) {
  // Replacing an empty handler here keeps the stored one callable, which ShowException relies on.
  // After the swap `handler` holds the previous one.
  if (!handler) handler = StandardErrorBox;
  std::swap(ErrorBoxHandler(), handler);
  return handler;
}

void ShowException(const std::exception& e) {
  ErrorBoxHandler()(ErrorBoxText(e.what()));
}
