// Message dialogs recorded instead of shown, for tests of code that asks or tells the user.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

// A message dialog as the code asked for it.
struct TShownDialog {
  std::string Text;
  TMsgDlgType Type;
  TMsgDlgButtons Buttons;
  bool operator==(const TShownDialog&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TShownDialog& dialog) {
  return out << '"' << dialog.Text << "\" type " << static_cast<int>(dialog.Type) << " buttons "
             << dialog.Buttons;
}

// A dialog handler (for SetMessageDlgHandler) that appends every dialog to `shown`. A question (a
// dialog with a Yes button) is answered with `answer` as it stands when the question comes, every
// other dialog with OK. `shown` and `answer` must outlive the handler's use.
inline TMessageDlgHandler RecordDialogs(std::vector<TShownDialog>& shown,
                                        const TModalResult& answer) {
  return [&shown, &answer](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    shown.push_back({text, type, buttons});
    return (buttons & mbYes) ? answer : mrOk;
  };
}

// The same for code that asks no questions: every dialog is answered with OK.
inline TMessageDlgHandler RecordDialogs(std::vector<TShownDialog>& shown) {
  static const TModalResult ok = mrOk;
  return RecordDialogs(shown, ok);
}
