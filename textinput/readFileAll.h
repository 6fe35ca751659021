// Loads a whole text file as one Shift_JIS byte string and judges whether it is text at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SysUtils.h"

// The content does not look like text; the reader's output still holds the complete text.
class ENotTextFileError : public Exception {
 public:
  ENotTextFileError() : Exception("it is binary file") {}
};

// Reads the file at `path` (raw bytes, as the operating system names it) into `text`. With
// `convert` = 1, JIS, EUC-JP, UTF-8 and UTF-16 text becomes Shift_JIS. 0x00 bytes arrive as
// blanks.
// Failures: the file cannot be opened: error dialog, EInOutError, `text` untouched. Memory runs
// out: error dialog, EOutOfMemory. Size or read fails: EInOutError. Too many control bytes at the
// start: ENotTextFileError, with the complete text in `text`.
void ReadFileAll(const std::string& path, std::uint8_t convert, std::string& text);

// Reads the open file `fd` from where it stands into `bytes`: `size` bytes (its size when it was
// opened; a file that has grown since gives no more), or fewer when it ends sooner (it has shrunk
// since). With `size` 0 (a pipe, or a file such as those of /proc that tells no size) everything
// until its end. False, with errno set and `bytes` empty, when a read fails.
bool ReadOpenFile(int fd, std::size_t size, std::string& bytes);

// The in-memory half of ReadFileAll: `bytes` as read from a file becomes the text it delivers
// (Unicode or Japanese encodings converted when `convert` is 1, 0x00 bytes blanked).
std::string DecodeFileText(std::string bytes, std::uint8_t convert);

// True when `text` is clearly UTF-8: valid throughout with a multi-byte sequence, or damaged but
// with at least eight sequences of three or four bytes (Japanese characters) per ill-formed part.
// Text whose only multi-byte sequences are of two bytes counts when it cannot be Shift_JIS, as such
// pairs are as often half-width katakana. Pure ASCII is not UTF-8 here.
bool IsClearlyUtf8(std::string_view text);
// IsClearlyUtf8 looks at the text in steps of about this many bytes and stops as soon as the rest
// can no longer make it UTF-8.
constexpr std::size_t kUtf8CensusStep = 64 * 1024;

// True when the first 200 bytes of `text` hold few enough control bytes to be text.
bool LooksLikeText(const std::string& text);
