/*
 * A left-button release inside the URL label travels from the event filter set in the constructor
 * to URLClick, which passes the label's own text to OpenURL.
 */
#include "frontend/about.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QShowEvent>

#include "frontend/openbrowser3.h"
#include "platform/Controls.h"
#include "platform/WidgetsForms.h"

TAboutBox* AboutBox = nullptr;

// The resource file's initialiser has a name outside any namespace.
static void LoadPictures() {
  Q_INIT_RESOURCE(frontend);
}

namespace {

// The program's picture with its green background cut away.
QPixmap ProgramPicture() {
  LoadPictures();
  QPixmap picture(":/printer32.png");
  // The match is exact: a pixel that is nearly but not quite (0, 255, 0) stays visible.
  picture.setMask(
      QBitmap::fromImage(picture.toImage().createMaskFromColor(qRgb(0, 255, 0), Qt::MaskInColor)));
  return picture;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  SetUpPixelForm(*this);
  ProgramIcon->setPixmap(ProgramPicture());
  URL->installEventFilter(this);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::URLClick() {
  OpenURL(URL->text().toStdString());
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as restoring a minimized box; skipping
  // them keeps the place the user gave it.
  if (!event->spontaneous()) CenterOnScreen(*this);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == URL && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Qt sends the release to the widget that was pressed, even when the mouse has left it, so
    // dragging off the label cancels the click.
    if (mouse->button() == Qt::LeftButton && URL->rect().contains(mouse->position().toPoint())) {
      URLClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
