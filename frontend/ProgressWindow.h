// The progress window of a print request: the file in hand with its place in the list, the
// logical page and the sheets so far, a bar over the file's text, the requests waiting behind it,
// and a キャンセル button (also Esc and the close box) that stops the request. It appears only
// when a request has printed for half a second, so short prints do not flash a window, and goes
// when the request ends.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "jobs/PrintProgress.h"
#include "ui_ProgressWindow.h"

class TProgressWindow : public QDialog, public Ui::TProgressWindow {
  Q_OBJECT

 public:
  // Milliseconds on a steady clock.
  using TClock = std::function<std::int64_t()>;
  // How long a request prints before the window appears.
  static constexpr std::int64_t kShowAfter = 500;

  explicit TProgressWindow(QWidget* parent = nullptr);

  // Read at every report; a steady clock unless replaced.
  TClock Clock;
  // Read at every report: the print commands waiting behind the running one.
  std::function<int()> WaitingCommands;

  // Follows the request that `progress` tells of.
  void Report(const TPrintProgress& progress);

  // One line for the tray icon's tooltip: what the window shows while it is up (renewed at most
  // five times a second), else "Quillmoor".
  std::string TipText() const;

  // Esc and the close box stop the request, as the button does; the window stays until it ends.
  void reject() override;

 private:
  void CancelBtnClick();
  void ShowFigures(const TPrintProgress& progress);

  std::int64_t Started = 0;
  std::int64_t TipTold = 0;
  std::string Tip;
};

// "ファイル (2/5)" and the name, "ページ 12    枚数 6", the percentage of the file's text done, and
// "このあと 1 件の印刷が待っています" (empty when nothing waits).
std::string ProgressFileText(const TPrintProgress& progress);
std::string ProgressPageText(const TPrintProgress& progress);
int ProgressPercent(const TPrintProgress& progress);
std::string ProgressWaitingText(int waiting);
