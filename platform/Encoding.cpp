#include "platform/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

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
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      size_t rc = iconv(Cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t Cd;
};

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid sequence.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t length;
  unsigned min;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  unsigned code = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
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

std::string Utf8ToSjis(std::string_view utf8) {
  TIconv cd("CP932", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  const char* in = utf8.data();
  size_t left = utf8.size();
  while (!cd.Convert(in, left, out)) {
    const size_t length = Utf8SequenceLength(std::string_view(in, left), 0);
    if (length == 0) {
      out += '?';
      ++in;
      --left;
    } else {
      out += kGetaMark;
      in += length;
      left -= length;
    }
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
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string ExtractFileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
