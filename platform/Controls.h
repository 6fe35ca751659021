// Types shared by the windowed controls: colours as the class library writes them, mouse buttons
// and shift states, the event signatures, and the exception of an operation a control cannot do.
#pragma once

#include <QtGui/QRgb>
#include <cstdint>
#include <functional>

#include "platform/SysUtils.h"

class QObject;

// 0x00BBGGRR: red in the low byte. A value with the top byte set names a system colour, which never
// equals the colour of a pixel.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBtnFace = 0xFF00000F;

// The colour of a pixel as a TColor; alpha plays no part.
constexpr TColor ColorOfPixel(QRgb pixel) {
  return static_cast<TColor>(qRed(pixel)) | static_cast<TColor>(qGreen(pixel)) << 8 |
         static_cast<TColor>(qBlue(pixel)) << 16;
}

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Keys and buttons held during a mouse event, as a bit set.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;

// A control was asked for something its current state does not allow.
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};
