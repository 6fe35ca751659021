// Recognition of the three Japanese encodings in common use (JIS, EUC-JP, Shift_JIS) and
// conversion of JIS and EUC-JP text to Shift_JIS. Pure functions on byte strings.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Results of DetectCode, and the targets of ConvertCode.
enum TJCode : int {
  jcAscii = 0,      // nothing decisive found: plain ASCII, or too short to tell
  jcBinary = 1,     // a byte below 0x08, or 0xFF: not text
  jcNewJis = 2,     // JIS, ESC $ B found
  jcOldJis = 3,     // JIS, ESC $ @ found
  jcEuc = 4,        // EUC-JP
  jcSjis = 5,       // Shift_JIS
  jcEucOrSjis = 6,  // only bytes valid in both EUC-JP and Shift_JIS so far: undecided
};

// The encoding `text` is written in, decided by the first sequence only one encoding allows.
TJCode DetectCode(std::string_view text);

// `text` converted into `target`. Only JIS and EUC-JP text converts (to jcSjis); everything else,
// ambiguous text included, comes back unchanged without a copy.
std::string ConvertCode(std::string text, TJCode target);

// JIS (ISO-2022-JP) to Shift_JIS. Escape sequences are dropped; the output is never longer than
// the input. A cut-off escape sequence or character at the end is dropped.
std::string JisToSjis(std::string_view text);

// EUC-JP to Shift_JIS; the output is never longer than the input. A cut-off character at the end
// is dropped.
std::string EucToSjis(std::string_view text);

// One JIS X 0208 character (row byte j1, cell byte j2) in Shift_JIS. Plain arithmetic without a
// validity check; the results are taken modulo 256.
constexpr std::array<unsigned char, 2> JisCharToSjis(unsigned char j1, unsigned char j2) {
  const int first = (j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0);
  const int second = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
  return {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
}
