// The preview window: the sheets of a request as they would print, one at a time, paged through,
// zoomed or fitted to the window, with 印刷 to print that request and キャンセル to close.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/RequestSheets.h"

class QLabel;
class QPushButton;
class QScrollArea;

class TPreviewForm : public QDialog {
  Q_OBJECT

 public:
  // Shows the sheets of `request`; 印刷 closes the window and calls `print`, which prints the
  // request the sheets were laid out from.
  TPreviewForm(std::unique_ptr<TRequestSheets> request, std::function<void()> print,
               QWidget* parent = nullptr);

  int CurrentSheet() const { return Current; }
  // Image pixels per printer pixel.
  double Scale() const { return ZoomScale; }
  bool FitsWindow() const { return Fit; }
  // The sheet count as far as known, and whether that is all.
  QString SheetText() const;

  void ShowSheet(int index);
  void NextSheet() { ShowSheet(Current + 1); }
  void PreviousSheet() { ShowSheet(Current - 1); }
  void ZoomIn();
  void ZoomOut();
  void FitToWindow();

  QPushButton* PrintButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* PreviousButton = nullptr;
  QPushButton* NextButton = nullptr;
  QPushButton* ZoomInButton = nullptr;
  QPushButton* ZoomOutButton = nullptr;
  QPushButton* FitButton = nullptr;
  QLabel* SheetLabel = nullptr;
  QLabel* Picture = nullptr;

 protected:
  // A sheet fitted to the window follows the size of the room it is shown in.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetScale(double scale);
  void Repaint();
  void UpdateControls();
  // Lays out one more sheet between messages, until the request's sheet count is known.
  void CountOn();

  std::unique_ptr<TRequestSheets> Request;
  std::function<void()> Print;
  QScrollArea* Scroller = nullptr;
  QTimer Counter;
  int Current = 0;
  double ZoomScale = 0.1;
  bool Fit = true;
};
