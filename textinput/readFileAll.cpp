#include "textinput/readFileAll.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "platform/FileDescriptor.h"
#include "textinput/jconvert.h"

namespace {

// Only this many bytes at the start of the text are checked for control bytes.
constexpr size_t kTextCheckLength = 200;

[[noreturn]] void RaiseInOutError(const std::string& path, int error = errno) {
  throw EInOutError(path + ": " + std::strerror(error));
}

// Opens read-only; on Linux other processes' handles never block this. A directory opens on
// Linux but is not a file to read, so it fails here like any other open failure.
TFileDescriptor OpenForReading(const std::string& path) {
  TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fd;
  struct stat st;
  int error = 0;
  if (::fstat(fd.Get(), &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  }
  if (error == 0) return fd;
  fd.Reset();
  errno = error;
  return fd;
}

// The whole file, read straight into the string that becomes the text.
std::string ReadAll(TFileDescriptor& file, const std::string& path) {
  struct stat st;
  if (::fstat(file.Get(), &st) != 0) RaiseInOutError(path);
  std::string bytes;
  if (!ReadOpenFile(file.Get(), static_cast<std::size_t>(st.st_size), bytes)) RaiseInOutError(path);
  if (!file.Close()) RaiseInOutError(path);
  return bytes;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Shift_JIS by its structure: every byte from 0x80 up is a half-width katakana or a lead byte
// with a trail byte.
bool IsWellFormedSjis(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    if (!IsLeadByte(c) || i + 1 == text.size()) return false;
    const auto d = static_cast<unsigned char>(text[++i]);
    if (d < 0x40 || d == 0x7F || d > 0xFC) return false;
  }
  return true;
}

// Asks for the room of a large text to be backed by huge pages: filling it then takes a page
// fault per 2 MB rather than per 4 kB. Only whole huge pages inside the room are named; a kernel
// without them leaves the advice unheeded.
void AdviseHugePages(char* room, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  const auto start = reinterpret_cast<std::uintptr_t>(room);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

bool ReadOpenFile(int fd, std::size_t size, std::string& bytes) {
  // Without a size, in pieces that grow with what has come.
  constexpr std::size_t kFirstPiece = 64 * 1024;
  const bool sized = size > 0;
  if (sized) {
    bytes.reserve(size);
    AdviseHugePages(bytes.data(), bytes.capacity());
  }
  bytes.resize(sized ? size : kFirstPiece);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (sized) break;
      bytes.resize(2 * bytes.size());
    }
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      bytes.clear();
      errno = error;
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return true;
}

namespace {

// The judgement of IsClearlyUtf8 on the census of the whole `text`.
bool JudgedUtf8(const TUtf8Census& census, std::string_view text) {
  if (census.Invalid == 0) {
    // Valid throughout. Two-byte sequences alone are as often Shift_JIS half-width katakana
    // ("ﾃｽ" is "ý"), so they decide only where the text cannot be Shift_JIS.
    return (census.Wide > 0 && census.Wide >= census.Narrow) ||
           (census.Narrow > 0 && !IsWellFormedSjis(text));
  }
  // Damaged: Japanese text in Shift_JIS or EUC-JP never comes near this many wide sequences per
  // invalid one by chance (at most two, even in a single line).
  return census.Wide >= 8 * census.Invalid;
}

void Add(TUtf8Census& to, const TUtf8Census& step) {
  to.Narrow += step.Narrow;
  to.Wide += step.Wide;
  to.Invalid += step.Invalid;
}

// Takes the census of `text` step by step, each step ending just after a 7-bit byte, where every
// sequence has ended and a walk of the whole starts afresh: the steps add up to the census of the
// whole. `walk` takes each step and adds its census. Once even the best rest (nothing but
// three-byte sequences) could not outweigh the damage seen, the text is not UTF-8: false, and most
// of a Shift_JIS text is never looked at. Otherwise the judgement on the whole.
template <typename TWalk>
bool WalkUtf8Census(std::string_view text, TWalk walk) {
  TUtf8Census census;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(start + kUtf8CensusStep, text.size());
    while (end < text.size() && static_cast<unsigned char>(text[end - 1]) >= 0x80) ++end;
    walk(text.substr(start, end - start), census);
    start = end;
    if (census.Wide + (text.size() - start) / 3 < 8 * census.Invalid) return false;
  }
  return JudgedUtf8(census, text);
}

// `text` converted from UTF-8 when it is clearly UTF-8, else nothing. While the text reads as
// undamaged UTF-8 its steps are converted as the census goes, in the same walk; the rest of a
// damaged text that still counts as UTF-8 is converted after the judgement.
std::optional<std::string> ClearUtf8AsSjis(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t converted = 0;
  const bool utf8 = WalkUtf8Census(text, [&](std::string_view step, TUtf8Census& census) {
    if (census.Invalid == 0 && converted == static_cast<std::size_t>(step.data() - text.data())) {
      AppendUtf8AsSjis(step, kGetaMark, out, census);
      converted += step.size();
    } else {
      Add(census, CountUtf8(step));
    }
  });
  if (!utf8) return std::nullopt;
  TUtf8Census rest;
  AppendUtf8AsSjis(text.substr(converted), kGetaMark, out, rest);
  return out;
}

}  // namespace

bool IsClearlyUtf8(std::string_view text) {
  return WalkUtf8Census(
      text, [](std::string_view step, TUtf8Census& census) { Add(census, CountUtf8(step)); });
}

namespace {

void BlankZeroBytes(std::string& text) {
  // Most texts hold none: looked for at memchr's speed, replaced from the first one on.
  const auto* zero = static_cast<const char*>(std::memchr(text.data(), 0, text.size()));
  if (zero) std::replace(text.begin() + (zero - text.data()), text.end(), '\0', ' ');
}

// Seven-bit text without 0x00 and ESC bytes, which decoding leaves as it is: it holds no byte
// sequence of a Unicode or Japanese encoding and no zero byte to blank.
bool IsPlainAscii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
  const auto hasZeroByte = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighBits; };
  size_t i = 0;
  // Eight bytes at a time; a word with a high bit, a zero byte or an ESC byte ends the fast way.
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHighBits) | hasZeroByte(word) | hasZeroByte(word ^ (kOnes * 0x1B))) break;
  }
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80 || b == 0x00 || b == 0x1B) return false;
  }
  return true;
}

}  // namespace

std::string DecodeFileText(std::string bytes, std::uint8_t convert) {
  if (convert != 1) {
    BlankZeroBytes(bytes);
    return bytes;
  }
  if (IsPlainAscii(bytes)) return bytes;
  // Unicode first, before the blanking: UTF-16 is full of 0x00 bytes.
  std::string text;
  const std::string_view view(bytes);
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    text = Utf16ToSjis(view.substr(2), bytes[0] == '\xFE');
  } else if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    text = Utf8ToSjis(view.substr(3), kGetaMark);
  } else if (std::optional<std::string> utf8 = ClearUtf8AsSjis(view)) {
    text = std::move(*utf8);
  } else {
    // Blanked before the detection, which takes 0x00 for binary.
    BlankZeroBytes(bytes);
    text = ConvertCode(std::move(bytes), jcSjis);
  }
  // Conversions can make 0x00 of other bytes: in JIS, a double-byte pair of high bytes wraps.
  BlankZeroBytes(text);
  return text;
}

bool LooksLikeText(const std::string& text) {
  const size_t m = std::min(kTextCheckLength, text.size());
  const auto count = std::count_if(text.begin(), text.begin() + m, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x08 || (b >= 0x10 && b <= 0x1F);
  });
  return static_cast<size_t>(count) <= m / 10;
}

void ReadFileAll(const std::string& path, std::uint8_t convert, std::string& text) {
  TFileDescriptor file = OpenForReading(path);
  if (!file) {
    const int error = errno;
    MessageDlg("ファイルをオープンできません\r\n" + path, TMsgDlgType::mtError, mbOK);
    RaiseInOutError(path, error);
  }
  try {
    text = DecodeFileText(ReadAll(file, path), convert);
  } catch (const std::bad_alloc&) {
    MessageDlg("メモリーを確保できません", TMsgDlgType::mtError, mbOK);
    throw EOutOfMemory("メモリーを確保できません");
  }
  if (!LooksLikeText(text)) throw ENotTextFileError();
}
