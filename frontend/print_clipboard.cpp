/*
 * Takes the clipboard's text through a title dialog to a print function supplied by the caller.
 * PrintClipBoard converts the text to Shift_JIS once, shows a shortened preview, and after
 * acceptance passes the title and the full text on. The sheet count returned, or the one carried
 * by EPrintCancelled, goes into the closing message.
 */
#include "frontend/print_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QShowEvent>

#include "jobs/PrintProgress.h"
#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "platform/Forms.h"
#include "platform/WidgetsForms.h"
#include "settings/PrintOptions.h"

TClipboardPrintDialog* ClipboardPrintDialog = nullptr;

namespace {

constexpr std::size_t kPreviewBytes = 200;

}  // namespace

TClipboardPrintDialog::TClipboardPrintDialog(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  SetUpPixelForm(*this);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TClipboardPrintDialog::FormShow() {
  ClipboardTitle->setText("clipboard");
  ClipboardTitle->selectAll();
  ClipboardTitle->setFocus();
}

void TClipboardPrintDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, as when a minimized window is restored;
  // skipping them keeps a title already typed.
  if (event->spontaneous()) return;
  CenterOnScreen(*this);
  FormShow();
}

std::string ClipboardPreview(const std::string& sjis) {
  std::size_t end = 0;
  while (end < sjis.size()) {
    const std::size_t length = IsLeadByte(static_cast<unsigned char>(sjis[end])) ? 2 : 1;
    // A character is taken whole or not at all: with 199 bytes taken, a two-byte character would
    // reach 201, so the preview ends at 199.
    if (end + length > kPreviewBytes) break;
    end += length;
  }
  // A lead byte that ends the text still counts as two, which puts end one past the size; min
  // brings it back.
  return SjisToUtf8(std::string_view(sjis).substr(0, std::min(end, sjis.size())));
}

std::string PrintCompletionText(int sheetCount) {
  return "印刷処理が終了しました\r\n\r\nトータル枚数 " + std::to_string(sheetCount);
}

std::string PrintCancelledText(int sheetsHandedOver) {
  std::string text = "印刷を中止しました\r\n\r\n中止までにプリンターへ送った枚数 " +
                     std::to_string(sheetsHandedOver);
  if (sheetsHandedOver > 0) text += "\r\n送ったジョブは取り消されません";
  return text;
}

void PrintClipBoard(TClipboardPrintDialog& dialog, const TPrintTextFunc& PrintText) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) {
    MessageDlg("クリップボードの中身がテキストではありません", TMsgDlgType::mtError, mbOK);
    return;
  }
  const std::string text = Utf8ToSjis(data->text().toStdString());
  // Every kind of line break shows as a line.
  QString preview = QString::fromStdString(ClipboardPreview(text));
  // Pairs go first, or each CR LF would become two line breaks.
  preview.replace("\r\n", "\n").replace('\r', '\n');
  dialog.ClipboardNakami->setPlainText(preview);
  if (dialog.exec() != QDialog::Accepted) return;

  const std::string title = Utf8ToSjis(dialog.ClipboardTitle->text().toStdString());
  int sheets = 0;
  try {
    // Only a cancellation is handled here; other exceptions pass to the caller.
    sheets = PrintText(title, text);
  } catch (const EPrintCancelled& e) {
    // An end signal ends the program: no one is left to read a message.
    if (!PrintOptions().IgnoreConfirm && !Application().EndSignal())
      MessageDlg(PrintCancelledText(e.SheetsHandedOver), TMsgDlgType::mtInformation, mbOK);
    return;
  }
  if (!PrintOptions().IgnoreConfirm)
    MessageDlg(PrintCompletionText(sheets), TMsgDlgType::mtInformation, mbOK);
}
