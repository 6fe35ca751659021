/*
 * Shows one sheet of a request at a time as a pixmap in a scroll area, while the remaining sheets
 * are laid out in the background. Buttons and their keys change the current sheet, the fit flag or
 * the scale; Repaint then paints the sheet and brings the label and button states up to date. A
 * zero-interval timer lays out further sheets between events, so the known count grows while the
 * window stays usable. Zooming by hand switches fitting off until it is asked for again.
 */
#include "preview/PreviewForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "preview/SheetPreview.h"

namespace {

constexpr double kZoomStep = 1.25;
constexpr double kMinScale = 0.02;
constexpr double kMaxScale = 1.0;  // a printer pixel to a screen pixel

}  // namespace

TPreviewForm::TPreviewForm(std::unique_ptr<TRequestSheets> request, std::function<void()> print,
                           QWidget* parent)
    : QDialog(parent), Request(std::move(request)), Print(std::move(print)) {
  setWindowTitle("印刷プレビュー");
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  // Each button answers a key too, shown in its tip; Esc is the dialog's own cancel.
  const auto button = [&](const char* caption, const QKeySequence& key, auto slot) {
    auto* b = new QPushButton(caption, this);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press one of them.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    if (!key.isEmpty()) {
      b->setToolTip(key.toString(QKeySequence::NativeText));
      // At once, where a button's own shortcut shows its click for a moment first; a disabled
      // button takes no click.
      connect(new QShortcut(key, this), &QShortcut::activated, b, &QPushButton::click);
    }
    bar->addWidget(b);
    return b;
  };
  PreviousButton =
      button("前のシート", QKeySequence::MoveToPreviousPage, [this] { PreviousSheet(); });
  SheetLabel = new QLabel(this);
  SheetLabel->setAlignment(Qt::AlignCenter);
  SheetLabel->setMinimumWidth(SheetLabel->fontMetrics().horizontalAdvance("0000 / 0000+") + 8);
  bar->addWidget(SheetLabel);
  NextButton = button("次のシート", QKeySequence::MoveToNextPage, [this] { NextSheet(); });
  bar->addSpacing(12);
  ZoomOutButton = button("縮小", QKeySequence::ZoomOut, [this] { ZoomOut(); });
  ZoomInButton = button("拡大", QKeySequence::ZoomIn, [this] { ZoomIn(); });
  FitButton = button("ウィンドウに合わせる", QKeySequence(), [this] { FitToWindow(); });
  bar->addStretch();
  PrintButton = button("印刷", QKeySequence::Print, [this] {
    // accept() hides the dialog without destroying it at once, so the Print member can still be
    // called afterwards.
    accept();
    if (Print) Print();
  });
  CancelButton = button("キャンセル", QKeySequence(), [this] { reject(); });
  layout->addLayout(bar);

  Scroller = new QScrollArea(this);
  Scroller->setAlignment(Qt::AlignCenter);
  Scroller->setBackgroundRole(QPalette::Dark);
  Picture = new QLabel;
  Scroller->setWidget(Picture);
  // The viewport is watched rather than the scroll area, because its size is what FitToWindow
  // measures.
  Scroller->viewport()->installEventFilter(this);
  layout->addWidget(Scroller, 1);
  resize(900, 680);

  connect(&Counter, &QTimer::timeout, this, [this] { CountOn(); });
  Counter.start(0);
  ShowSheet(0);
}

// With 12 sheets laid out so far, the third reads "3 / 12+"; the plus goes once the request is
// complete.
QString TPreviewForm::SheetText() const {
  const int known = Request->SheetsLaidOut();
  if (known == 0) return "0 / 0";
  return QString("%1 / %2%3").arg(Current + 1).arg(known).arg(Request->Complete() ? "" : "+");
}

// Asking the request for a sheet may lay it out, so paging past the known count works. When there
// is no such sheet Current stays, but the controls are updated, as the count may have become
// final.
void TPreviewForm::ShowSheet(int index) {
  if (index < 0 || !Request->Sheet(index)) {
    UpdateControls();
    return;
  }
  Current = index;
  Repaint();
}

void TPreviewForm::SetScale(double scale) {
  ZoomScale = std::clamp(scale, kMinScale, kMaxScale);
  Repaint();
}

void TPreviewForm::ZoomIn() {
  Fit = false;
  SetScale(ZoomScale * kZoomStep);
}

void TPreviewForm::ZoomOut() {
  Fit = false;
  SetScale(ZoomScale / kZoomStep);
}

void TPreviewForm::FitToWindow() {
  Fit = true;
  const TSheetGeometry& g = Request->Geometry();
  const QSize room = Scroller->viewport()->size() - QSize(4, 4);
  // The smaller ratio lets the whole sheet fit: a sheet of 4800 x 6800 in a room of 880 x 620
  // gives min(0.183, 0.091) = 0.091.
  SetScale(std::min(double(room.width()) / g.SheetWidth, double(room.height()) / g.SheetHeight));
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Scroller->viewport() && event->type() == QEvent::Resize && Fit) FitToWindow();
  return QDialog::eventFilter(watched, event);
}

void TPreviewForm::Repaint() {
  if (const TSheetOps* sheet = Request->Sheet(Current)) {
    Picture->setPixmap(
        QPixmap::fromImage(PaintSheet(*sheet, Request->Geometry(), Request->Font(), ZoomScale)));
    // The scroll area does not resize its widget here, so the label has to take the pixmap's size
    // itself.
    Picture->adjustSize();
  }
  UpdateControls();
}

void TPreviewForm::UpdateControls() {
  SheetLabel->setText(SheetText());
  PreviousButton->setEnabled(Current > 0);
  // Until the layout is complete a further sheet may exist, so the button stays enabled.
  NextButton->setEnabled(Current + 1 < Request->SheetsLaidOut() || !Request->Complete());
  ZoomInButton->setEnabled(ZoomScale < kMaxScale);
  ZoomOutButton->setEnabled(ZoomScale > kMinScale);
  PrintButton->setEnabled(Request->SheetsLaidOut() > 0);
}

void TPreviewForm::CountOn() {
  if (!Request->LayOutNextSheet()) Counter.stop();
  UpdateControls();
}
