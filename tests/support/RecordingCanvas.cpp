/*
 * Measures text with fixed arithmetic instead of a real font and appends drawing calls and job
 * events to one list in call order, which Of filters by kind.
 */
#include "tests/support/RecordingCanvas.h"

#include "platform/Encoding.h"

int TRecordingDevice::TextWidth(const TFont& font, std::string_view sjis) {
  ++TextWidthCalls;
  // Each character is scaled on its own, so that widths stay additive at every size.
  int width = 0;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<unsigned char>(sjis[i]);
    int base;
    // A lead byte at the very end has no second byte and is measured as a single-byte character.
    if (IsLeadByte(b) && i + 1 < sjis.size()) {
      base = DoubleWidth;
      ++i;
    } else {
      const auto found = CharWidths.find(b);
      base = found == CharWidths.end() ? SingleWidth : found->second;
    }
    // Divides per character: at size 10 two characters of 30 give 42 + 42 = 84, not 600 / 7 = 85.
    width += base * font.Size / 7;
  }
  return width;
}

void TRecordingDevice::TextOut(const TFont& font, int x, int y, std::string_view sjis) {
  Calls.push_back({TCallKind::TextOut, x, y, 0, 0, std::string(sjis), font, 0});
}

void TRecordingDevice::Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) {
  Calls.push_back({TCallKind::Rectangle, x1, y1, x2, y2, {}, TFont{}, pen.Width});
}

void TRecordingDevice::Record(TCallKind kind, std::string text) {
  Calls.push_back({kind, 0, 0, 0, 0, std::move(text), TFont{}, 0});
}

std::vector<TRecordedCall> TRecordingDevice::Of(TCallKind kind) const {
  std::vector<TRecordedCall> result;
  for (const TRecordedCall& call : Calls)
    if (call.Kind == kind) result.push_back(call);
  return result;
}
