#include "platform/WidgetsForms.h"

#include <QLabel>
#include <QScreen>
#include <QWidget>

void SetUpPixelForm(QWidget& form) {
  form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint);
  form.setFixedSize(form.size());
  const auto toPixels = [](QWidget& widget) {
    QFont font = widget.font();
    if (font.pointSizeF() <= 0) return;
    font.setPixelSize(qRound(font.pointSizeF() * 96 / 72));
    widget.setFont(font);
  };
  toPixels(form);
  // A control with a font of its own (an underlined link) keeps its point size otherwise.
  for (QWidget* child : form.findChildren<QWidget*>())
    if (child->testAttribute(Qt::WA_SetFont)) toPixels(*child);
  // Labels are as large as their text, wherever the layout put them.
  for (QLabel* label : form.findChildren<QLabel*>())
    if (!label->text().isEmpty()) label->adjustSize();
}

void CenterOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}
