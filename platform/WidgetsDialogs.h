// The windowed message dialogs and the application error box. Both show through replaceable
// handlers, so that the program on a machine without a display (and a test) keeps them on standard
// error or answers them by script.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/Dialogs.h"

class QMessageBox;

// The box MessageDlg shows: the kind's caption and icon; OK, or "はい(&Y)" and "いいえ(&N)" with
// Yes the default button and Esc answering No.
std::unique_ptr<QMessageBox> CreateMessageDlgBox(const std::string& text, TMsgDlgType type,
                                                 TMsgDlgButtons buttons);

// The windowed handler for SetMessageDlgHandler: the box above, modal, centred on the screen.
TModalResult WindowedMessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

// The error box's text: the message, with a period appended when its last character sorts above
// ".".
std::string ErrorBoxText(const std::string& message);

// The error box: caption "Quillmoor", error icon, OK.
std::unique_ptr<QMessageBox> CreateErrorBox(const std::string& text);

// The windowed error box, modal.
void WindowedErrorBox(const std::string& text);

using TErrorBoxHandler = std::function<void(const std::string& text)>;
// Installs what shows the error box's text and returns the previous handler; an empty handler
// restores the standard-error one.
TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler handler);

// Shows an exception that no handler caught in the error box.
void ShowException(const std::exception& e);
