#include "frontend/FormRgn.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace {

TShiftState ShiftOf(const QMouseEvent& event) {
  TShiftState shift = 0;
  if (event.buttons() & Qt::LeftButton) shift |= ssLeft;
  if (event.buttons() & Qt::RightButton) shift |= ssRight;
  if (event.buttons() & Qt::MiddleButton) shift |= ssMiddle;
  if (event.modifiers() & Qt::ShiftModifier) shift |= ssShift;
  if (event.modifiers() & Qt::AltModifier) shift |= ssAlt;
  if (event.modifiers() & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}

QSize SizeOf(const TGraphic& graphic) {
  if (const auto* bitmap = std::get_if<QImage>(&graphic)) return bitmap->size();
  return std::get<QIcon>(graphic).availableSizes().value(0, QSize(32, 32));
}

}  // namespace

std::vector<QRect> ShapeRuns(const QImage& bitmap, QSize area, TColor transparent, QPoint offset) {
  const auto isTransparent = [&](int x, int y) {
    return bitmap.valid(x, y) && ColorOfPixel(bitmap.pixel(x, y)) == transparent;
  };
  std::vector<QRect> runs;
  for (int y = 0; y < area.height(); ++y) {
    int x = 0;
    while (x < area.width()) {
      if (isTransparent(x, y)) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < area.width() && !isTransparent(x, y)) ++x;
      runs.emplace_back(offset.x() + x0, offset.y() + y, x - x0, 1);
    }
  }
  return runs;
}

TFormRgn::TFormRgn(QWidget& parent) : QWidget(&parent) {}

void TFormRgn::SetPicture(const TGraphic& picture) {
  FPicture = picture;
  if (AutoSize) resize(SizeOf(FPicture));
  update();
}

void TFormRgn::ApplyRegion() {
  const auto* bitmap = std::get_if<QImage>(&FPicture);
  if (!bitmap) throw EInvalidOperation("ビットマップを持っている時のみイメージの変更が可能です");
  // A widget's mask is given in its own client coordinates, so the picture's place within the
  // parent is the whole offset; a frame around the parent plays no part.
  QRegion region;
  for (const QRect& run : ShapeRuns(*bitmap, size(), TransparentColor, pos())) region += run;
  // An empty mask means no mask at all to Qt; a pixel beside the window keeps it fully cut away.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  parentWidget()->setMask(region);
}

void TFormRgn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (const auto* bitmap = std::get_if<QImage>(&FPicture))
    painter.drawImage(0, 0, *bitmap);
  else
    std::get<QIcon>(FPicture).paint(&painter, rect());
}

// Also the second press of a double click, which arrives as the double click alone.
void TFormRgn::mousePressEvent(QMouseEvent* event) {
  if (!OnMouseDown) return;
  const QPoint at = event->position().toPoint();
  switch (event->button()) {
    case Qt::LeftButton:
      OnMouseDown(this, TMouseButton::mbLeft, ShiftOf(*event), at.x(), at.y());
      break;
    case Qt::RightButton:
      OnMouseDown(this, TMouseButton::mbRight, ShiftOf(*event), at.x(), at.y());
      break;
    case Qt::MiddleButton:
      OnMouseDown(this, TMouseButton::mbMiddle, ShiftOf(*event), at.x(), at.y());
      break;
    default:
      break;
  }
}

void TFormRgn::contextMenuEvent(QContextMenuEvent* event) {
  if (PopupMenu) PopupMenu->popup(event->globalPos());
}
