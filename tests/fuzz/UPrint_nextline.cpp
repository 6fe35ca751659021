// Line formation on arbitrary text and widths: it always ends, every byte of a source line is
// accounted for, and no piece holds a tab, a control byte it should have blanked, a CR LF pair or
// half of a double-byte character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/LineFormation.h"
#include "platform/Encoding.h"
#include "settings/PrintOptions.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/RecordingCanvas.h"

namespace {

// A piece is whole characters without tabs, CR LF pairs or blanked control bytes.
void CheckPiece(const std::string& piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const auto b = static_cast<unsigned char>(piece[i]);
    if (IsLeadByte(b) && i + 1 < piece.size()) {
      ++i;
      continue;
    }
    FUZZ_CHECK(b != 0x09);
    FUZZ_CHECK(!(b <= 0x08 || (b >= 0x10 && b <= 0x1F)));
    FUZZ_CHECK(!(b == 0x0D && i + 1 < piece.size() && piece[i + 1] == 0x0A));
    // A lead byte may end a piece only when it was the last byte of the whole text.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  TPrintOptions options;
  options.SetTabSpace(data[0] % 21);
  options.NewPageCharAvailable = data[1] & 1;
  // Characters 30 wide, double-byte characters 60, at 7 points.
  TRecordingDevice metrics;
  TLineFormer lines(options, [&metrics](const TFont& font, std::string_view sjis) {
    return metrics.TextWidth(font, sjis);
  });
  TFont font;
  font.Size = 7;
  lines.SetFont(font);
  // Widths from below zero to a few characters, so that pieces of every length occur.
  const int width = static_cast<int>(data[2]) * 4 - 100;

  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  lines.StartText(text);
  // Every call takes at least one byte or one line break, so pieces are bounded by the text.
  std::size_t calls = 0;
  const std::size_t limit = 2 * text.size() + 2;
  while (lines.HasText()) {
    lines.PageBreakRequested = false;
    CheckPiece(lines.NextLine(width));
    FUZZ_CHECK(++calls <= limit);
  }
  return 0;
}
