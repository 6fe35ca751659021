#include "platform/Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

constexpr size_t kPiece = 1024;

// One iconv conversion descriptor for the life of a call.
class TIconv {
 public:
  TIconv(const char* to, const char* from) : Cd(iconv_open(to, from)) {
    if (Cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("文字コードの変換を準備できません");
  }
  ~TIconv() { iconv_close(Cd); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  // Converts as much as possible; returns false at an invalid or unconvertible sequence (input
  // then points at it) and true when the whole input was taken.
  bool Convert(const char*& in, size_t& inLeft, std::string& out) {
    char buffer[4096];
    while (inLeft > 0) {
      // In pieces: where a later step of a conversion fails, glibc converts the piece again from
      // its start, which on a whole text full of such failures takes quadratic time.
      const size_t pieceLength = std::min(inLeft, kPiece);
      size_t pieceLeft = pieceLength;
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t rc = iconv(Cd, const_cast<char**>(&in), &pieceLeft, &outPtr, &outLeft);
      inLeft -= pieceLength - pieceLeft;
      out.append(buffer, outPtr - buffer);
      if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
      // A sequence cut by the end of the piece, not of the text: the next piece holds it whole.
      if (errno == EINVAL && pieceLeft != inLeft) continue;
      return false;
    }
    return true;
  }

 private:
  iconv_t Cd;
};

// The UTF-8 sequence starting at text[i]: its length when it is valid (Length), else the bytes
// of its ill-formed part (Skip: the lead byte and the continuation bytes that fit it, at least
// one); Cut when the valid start of a sequence runs into the end of the text.
struct TUtf8Sequence {
  size_t Length = 0;
  size_t Skip = 1;
  bool Cut = false;
};

TUtf8Sequence Utf8Sequence(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {1, 1};
  size_t length;
  // The range of the second byte excludes overlong forms, surrogates and code points above
  // U+10FFFF; the later bytes are any continuation byte.
  unsigned low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k == text.size()) return {0, k, true};
    const auto c = static_cast<unsigned char>(text[i + k]);
    if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return {0, k};
  }
  return {length, length};
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  TIconv cd("UTF-8", "CP932");
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  const char* in = sjis.data();
  size_t left = sjis.size();
  while (!cd.Convert(in, left, out)) {
    // One unreadable character: a lead byte with its partner, or a single stray byte.
    const auto b = static_cast<unsigned char>(*in);
    const size_t skip = (IsLeadByte(b) && left >= 2) ? 2 : 1;
    out += "\xEF\xBF\xBD";
    in += skip;
    left -= skip;
  }
  return out;
}

std::string Utf8ToSjis(std::string_view utf8, std::string_view invalid) {
  TIconv cd("CP932", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  const char* in = utf8.data();
  size_t left = utf8.size();
  while (!cd.Convert(in, left, out)) {
    const TUtf8Sequence sequence = Utf8Sequence(std::string_view(in, left), 0);
    out += sequence.Length == 0 ? invalid : kGetaMark;
    const size_t skip = sequence.Length == 0 ? sequence.Skip : sequence.Length;
    in += skip;
    left -= skip;
  }
  return out;
}

std::string Utf16ToSjis(std::string_view utf16, bool bigEndian) {
  // Through UTF-8, so that one replacement rule serves both.
  TIconv cd("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE");
  std::string utf8;
  utf8.reserve(utf16.size() * 3 / 2);
  const char* in = utf16.data();
  size_t left = utf16.size();
  while (!cd.Convert(in, left, utf8)) {
    // A lone surrogate or a cut-off final unit.
    utf8 += "\xEF\xBF\xBD";
    const size_t skip = left >= 2 ? 2 : left;
    in += skip;
    left -= skip;
  }
  return Utf8ToSjis(utf8);
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const TUtf8Sequence sequence = Utf8Sequence(text, i);
    if (sequence.Length == 0) return false;
    i += sequence.Length;
  }
  return true;
}

TUtf8Census CountUtf8(std::string_view text) {
  TUtf8Census census;
  for (size_t i = 0; i < text.size();) {
    const TUtf8Sequence sequence = Utf8Sequence(text, i);
    if (sequence.Length == 2)
      ++census.Narrow;
    else if (sequence.Length > 2)
      ++census.Wide;
    else if (sequence.Length == 0 && !sequence.Cut)
      ++census.Invalid;
    i += sequence.Skip;
  }
  return census;
}

std::string ExtractFileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
