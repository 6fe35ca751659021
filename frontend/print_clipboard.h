// Printing the clipboard's text: the title dialog with a preview, the print under the typed title,
// and the completion message.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ui_ClipboardPrintDialog.h"

class TClipboardPrintDialog : public QDialog, public Ui::TClipboardPrintDialog {
  Q_OBJECT

 public:
  explicit TClipboardPrintDialog(QWidget* parent = nullptr);

  // Every showing starts with the title "clipboard", selected and with the keyboard focus, so
  // that typing replaces it.
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The program's clipboard title dialog while it exists, made hidden after the about box
// (frontend/ProgramForms.h).
extern TClipboardPrintDialog* ClipboardPrintDialog;

// Prints a text as one job under a title (both Shift_JIS) and returns the sheets it used.
using TPrintTextFunc = std::function<int(const std::string& title, const std::string& text)>;

// The clipboard command: without text on the clipboard an error message; else the dialog with the
// preview and, when confirmed, the whole text printed under the typed title (which may be empty)
// and, unless IgnoreConfirm is set, the completion message.
void PrintClipBoard(TClipboardPrintDialog& dialog, const TPrintTextFunc& PrintText);

// The preview of a Shift_JIS text: its first 200 bytes as UTF-8, without the lead byte of a
// character the cut splits.
std::string ClipboardPreview(const std::string& sjis);

// "印刷処理が終了しました", an empty line, and "トータル枚数" with the sheet count.
std::string PrintCompletionText(int sheetCount);

// "印刷を中止しました", an empty line, and the sheets handed to the printer before the stop; when
// there are some, that they are not recalled.
std::string PrintCancelledText(int sheetsHandedOver);
