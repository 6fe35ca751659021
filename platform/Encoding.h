// The encoding boundary: document text is Shift_JIS (code page 932), everything that crosses to
// the operating system or to Qt is UTF-8. Conversions happen here and nowhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A byte that starts a Shift_JIS double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The geta mark, printed for a character that code page 932 cannot hold.
inline constexpr std::string_view kGetaMark = "\x81\xAC";

// Shift_JIS to UTF-8. A byte sequence that is not valid Shift_JIS becomes U+FFFD; nothing is
// dropped.
std::string SjisToUtf8(std::string_view sjis);

// UTF-8 to Shift_JIS. A character that code page 932 cannot hold becomes the geta mark; each
// ill-formed part (a stray byte, or the valid start of a sequence that breaks off) becomes
// `invalid`.
std::string Utf8ToSjis(std::string_view utf8, std::string_view invalid = "?");

// UTF-16 (little- or big-endian, without byte-order mark) to Shift_JIS, with the same replacements.
std::string Utf16ToSjis(std::string_view utf16, bool bigEndian);

// True when `text` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// How a text reads as UTF-8: valid two-byte sequences, valid sequences of three or four bytes
// (Japanese characters among them), and ill-formed parts, each stray byte or broken-off sequence
// counted once. A sequence cut off by the end of the text counts as none of them.
struct TUtf8Census {
  std::size_t Narrow = 0, Wide = 0, Invalid = 0;
};
TUtf8Census CountUtf8(std::string_view text);
// Utf8ToSjis appending to `out`, adding the census of `utf8` to `census` on the way.
void AppendUtf8AsSjis(std::string_view utf8, std::string_view invalid, std::string& out,
                      TUtf8Census& census);

// The file-name part of a path or title: the bytes after the last '/' (the platform's separator).
// On this platform Shift_JIS trail bytes never equal '/', so no character is split.
std::string ExtractFileNamePart(std::string_view path);
