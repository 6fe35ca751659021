/*
 * Converts font sizes between points and pixels and passes drawing to the canvas's device,
 * throwing EPrinter when there is none.
 */
#include "platform/Graphics.h"

#include "platform/SysUtils.h"

int TFont::Height() const {
  return -MulDiv(Size, PixelsPerInch, 72);
}

void TFont::SetHeight(int height) {
  // Undoes Height's sign: -16 at 96 dpi gives 12 points.
  Size = -MulDiv(height, 72, PixelsPerInch);
}

TCanvasDevice& TCanvas::CheckedDevice() {
  if (Device == nullptr) throw EPrinter("キャンバスに描画できません");
  return *Device;
}

int TCanvas::TextWidth(std::string_view sjis) {
  return CheckedDevice().TextWidth(Font, sjis);
}

void TCanvas::TextOut(int x, int y, std::string_view sjis) {
  CheckedDevice().TextOut(Font, x, y, sjis);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  CheckedDevice().Rectangle(Pen, x1, y1, x2, y2);
}
