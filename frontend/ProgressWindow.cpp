/*
 * Turns the progress reports of a print request into label texts, a bar and a tooltip line. Report
 * drives it: a start resets the window and stores the time, page and document reports fill the
 * window and show it once the request has lasted long enough, and the end hides it. Clock and
 * WaitingCommands can be replaced; the show delay and the tooltip's renewal are both measured with
 * that clock.
 */
#include "frontend/ProgressWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>

#include "platform/WidgetsForms.h"

namespace {

constexpr const char* kIdleTip = "Quillmoor";
constexpr std::int64_t kTipInterval = 200;  // ms

}  // namespace

std::string ProgressFileText(const TPrintProgress& p) {
  return "ファイル (" + std::to_string(p.FileIndex) + "/" + std::to_string(p.FileCount) + ")  " +
         p.FileName;
}

std::string ProgressPageText(const TPrintProgress& p) {
  return "ページ " + std::to_string(p.Page) + "    枚数 " + std::to_string(p.Sheets);
}

// A file without bytes counts as finished, which also avoids dividing by zero. The fraction is
// dropped: 999 of 1000 bytes gives 99.
int ProgressPercent(const TPrintProgress& p) {
  if (p.BytesTotal == 0) return 100;
  return static_cast<int>(p.BytesDone * 100 / p.BytesTotal);
}

std::string ProgressWaitingText(int waiting) {
  if (waiting <= 0) return {};
  return "このあと " + std::to_string(waiting) + " 件の印刷が待っています";
}

TProgressWindow::TProgressWindow(QWidget* parent) : QDialog(parent), Tip(kIdleTip) {
  setupUi(this);
  SetUpPixelForm(*this);
  // The program's icon where the application has none of its own.
  if (QApplication::windowIcon().isNull()) setWindowIcon(QIcon(":/tray16.png"));
  setModal(false);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  // The timer sits behind a shared pointer so that copies of this function keep one time base; it
  // starts at the first reading.
  Clock = [timer = std::make_shared<QElapsedTimer>()] {
    if (!timer->isValid()) timer->start();
    return timer->elapsed();
  };
  WaitingCommands = [] { return 0; };
}

void TProgressWindow::CancelBtnClick() {
  CancelPrinting();
  CancelBtn->setEnabled(false);
  setWindowTitle("Quillmoor - 印刷を中止しています");
}

// QDialog::reject is not called, so the window is not hidden here; the disabled button keeps a
// second Esc from cancelling again.
void TProgressWindow::reject() {
  if (CancelBtn->isEnabled()) CancelBtnClick();
}

void TProgressWindow::ShowFigures(const TPrintProgress& p) {
  const QString file = QString::fromStdString(ProgressFileText(p));
  FileLabel->setText(
      FileLabel->fontMetrics().elidedText(file, Qt::ElideMiddle, FileLabel->width()));
  PageLabel->setText(QString::fromStdString(ProgressPageText(p)));
  ProgressBar1->setValue(ProgressPercent(p));
  WaitingLabel->setText(QString::fromStdString(ProgressWaitingText(WaitingCommands())));
}

void TProgressWindow::Report(const TPrintProgress& p) {
  switch (p.Stage) {
    case TProgressStage::RequestStarted:
      Started = Clock();
      setWindowTitle("Quillmoor - 印刷中");
      // A cancelled request left the button disabled, which would also make reject do nothing.
      CancelBtn->setEnabled(true);
      FileLabel->clear();
      PageLabel->clear();
      WaitingLabel->clear();
      ProgressBar1->setValue(0);
      return;
    case TProgressStage::Page:
    case TProgressStage::DocumentDone:
      // The labels of a hidden window are filled only when it is about to show: laying out their
      // texts loads the window's fonts, which a short print, never showing it, has no use for.
      if (!isVisible() && Clock() - Started < kShowAfter) return;
      ShowFigures(p);
      if (!isVisible()) {
        show();
        CenterOnScreen(*this);
        // Backdated by one interval, so the check below passes at once and the tooltip is renewed
        // with the first showing.
        TipTold = Clock() - kTipInterval;
      }
      // The notification area is told less often than the window is drawn.
      if (isVisible() && Clock() - TipTold >= kTipInterval) {
        TipTold = Clock();
        Tip = std::string(kIdleTip) + " 印刷中 " + std::to_string(p.FileIndex) + "/" +
              std::to_string(p.FileCount) + " " + std::to_string(ProgressPercent(p)) + "% " +
              std::to_string(p.Page) + "ページ " + std::to_string(p.Sheets) + "枚 " + p.FileName;
      }
      return;
    case TProgressStage::RequestEnded:
      hide();
      Tip = kIdleTip;
      return;
  }
}

std::string TProgressWindow::TipText() const {
  return Tip;
}
