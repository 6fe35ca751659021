// TFormRgn: a picture control that cuts the window it sits on to the outline of its picture. Every
// pixel whose colour differs from TransparentColor belongs to the window; the rest is neither drawn
// nor hit by the mouse.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <variant>
#include <vector>

#include "platform/Controls.h"

class QMenu;

// A bitmap, whose pixels can be read, or another kind of graphic (an icon), whose pixels cannot.
using TGraphic = std::variant<QImage, QIcon>;

// The shape of an `area` of pixels read from `bitmap`, as one-pixel-high rectangles, row by row
// from the top and left to right: each a maximal run of pixels whose colour is not `transparent`,
// moved by `offset`. Pixels outside the bitmap have no colour and always belong to the shape.
std::vector<QRect> ShapeRuns(const QImage& bitmap, QSize area, TColor transparent, QPoint offset);

class TFormRgn : public QWidget {
 public:
  // The parent is the window whose shape ApplyRegion sets.
  explicit TFormRgn(QWidget& parent);

  // The colour that is cut away; changing it leaves the shape alone until ApplyRegion.
  TColor TransparentColor = clBlack;
  // The control takes the size of each picture assigned to it.
  bool AutoSize = true;
  // Opened at the mouse by the right button.
  QPointer<QMenu> PopupMenu;
  TMouseEvent OnMouseDown;

  const TGraphic& Picture() const { return FPicture; }
  void SetPicture(const TGraphic& picture);

  // Builds the shape from the picture and sets it on the parent window. Nothing else rebuilds it:
  // the owner calls this after every change of picture, size or TransparentColor. Raises
  // EInvalidOperation when the picture is not a bitmap; the window then keeps its shape.
  void ApplyRegion();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TGraphic FPicture;
};
