#include "platform/WidgetsForms.h"

#include <QScreen>
#include <QWidget>

void SetUpPixelForm(QWidget& form) {
  form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::MSWindowsFixedSizeDialogHint);
  form.setFixedSize(form.size());
  QFont pixelFont = form.font();
  if (pixelFont.pointSizeF() > 0) pixelFont.setPixelSize(qRound(pixelFont.pointSizeF() * 96 / 72));
  form.setFont(pixelFont);
}

void CenterOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}
