// A canvas device with fixed metrics that records every call, and the events of the print jobs
// drawn on it. Widths: a single-byte character is SingleWidth wide, a double-byte character
// DoubleWidth, both at 7 points and each scaled in proportion to the font size (integer division);
// CharWidths overrides the base width of a single-byte character (a proportional font's digits).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Graphics.h"

enum class TCallKind { TextOut, Rectangle, StartDoc, StartPage, EndPage, EndDoc, AbortDoc };

struct TRecordedCall {
  TCallKind Kind;
  int X = 0, Y = 0, X2 = 0, Y2 = 0;
  std::string Text;  // TextOut: the Shift_JIS text; StartDoc: the title
  TFont Font;        // TextOut: the font at the call
  int PenWidth = 0;  // Rectangle: the pen width at the call
};

class TRecordingDevice : public TCanvasDevice {
 public:
  int SingleWidth = 30;
  int DoubleWidth = 60;
  std::map<unsigned char, int> CharWidths;
  std::vector<TRecordedCall> Calls;
  long TextWidthCalls = 0;

  int TextWidth(const TFont& font, std::string_view sjis) override;
  void TextOut(const TFont& font, int x, int y, std::string_view sjis) override;
  void Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) override;
  void Record(TCallKind kind, std::string text = {});

  // The recorded calls of one kind.
  std::vector<TRecordedCall> Of(TCallKind kind) const;
};

// A canvas that owns a recording device.
class TRecordingCanvas : public TCanvas {
 public:
  TRecordingCanvas() : TCanvas(&Device) {}
  TRecordingDevice Device;
};
