#include "platform/Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr size_t kPiece = 1024;

// One iconv conversion descriptor, closed with its owner.
class TIconv {
 public:
  TIconv(const char* to, const char* from) : Cd(iconv_open(to, from)) {
    if (Cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("文字コードの変換を準備できません");
  }
  ~TIconv() { iconv_close(Cd); }
  iconv_t Get() const { return Cd; }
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

inline TUtf8Sequence Utf8Sequence(std::string_view text, size_t i) {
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

// Whether `s` starts with a three-byte sequence whose lead byte allows every continuation (no
// overlong form, no surrogate): the sequences of nearly all Japanese characters, told apart
// before the general rules.
inline bool IsPlainThreeBytes(const unsigned char* s, size_t left) {
  return left >= 3 && s[0] >= 0xE1 && s[0] <= 0xEF && s[0] != 0xED && (s[1] & 0xC0) == 0x80 &&
         (s[2] & 0xC0) == 0x80;
}

// The code point of the valid UTF-8 sequence of `length` bytes at `s`.
char32_t DecodeUtf8(const unsigned char* s, size_t length) {
  if (length == 2) return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
  if (length == 3) return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
  return (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
}

// `code` (a Unicode scalar value) in UTF-8 at `out`; returns the number of bytes.
size_t EncodeUtf8(char32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | code >> 6);
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | code >> 12);
    out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | code >> 18);
  out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// Unicode characters in code page 932 as iconv converts them, asked of iconv once per character
// and thread: a text uses few distinct characters many times, and iconv's own way through UTF-8
// takes two conversion steps for each.
class TCp932Characters {
 public:
  // Writes the Shift_JIS form of `code` (one or two bytes), or the geta mark when code page 932
  // lacks it, at `out`; returns the end of what it wrote.
  char* Put(char32_t code, char* out) {
    if (code >= kCached) return Convert(code).PutAt(out);
    if (Known.empty()) Known.resize(kCached);
    TCharacter& known = Known[code];
    if (known.Length == 0) known = Convert(code);
    return known.PutAt(out);
  }

 private:
  // Characters of the Basic Multilingual Plane are kept; code page 932 holds none beyond it.
  static constexpr char32_t kCached = 0x10000;

  struct TCharacter {
    unsigned char Length = 0;  // 0: not asked yet
    char Bytes[2] = {};
    char* PutAt(char* out) const {
      out[0] = Bytes[0];
      out[1] = Bytes[1];
      return out + Length;
    }
  };

  TCharacter Convert(char32_t code) {
    char utf8[4];
    char* in = utf8;
    size_t inLeft = EncodeUtf8(code, utf8);
    char sjis[8];
    char* outPtr = sjis;
    size_t outLeft = sizeof sjis;
    const size_t rc = iconv(Cd.Get(), &in, &inLeft, &outPtr, &outLeft);
    const size_t length = outPtr - sjis;
    TCharacter character;
    if (rc == static_cast<size_t>(-1) || inLeft != 0 || length == 0 || length > 2) {
      iconv(Cd.Get(), nullptr, nullptr, nullptr, nullptr);
      character.Length = 2;
      std::copy(kGetaMark.begin(), kGetaMark.end(), character.Bytes);
    } else {
      character.Length = static_cast<unsigned char>(length);
      std::copy(sjis, sjis + length, character.Bytes);
    }
    return character;
  }

  TIconv Cd{"CP932", "UTF-8"};
  std::vector<TCharacter> Known;
};

TCp932Characters& Cp932Characters() {
  thread_local TCp932Characters characters;
  return characters;
}

// The length of the run of 7-bit bytes at the start of `text`.
size_t AsciiRun(const unsigned char* text, size_t length) {
  size_t i = 0;
  // Eight bytes at a time while none has its high bit set.
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (i < length && text[i] < 0x80) ++i;
  return i;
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

void AppendUtf8AsSjis(std::string_view utf8, std::string_view invalid, std::string& out,
                      TUtf8Census& census) {
  const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t length = utf8.size();
  // A character takes no more bytes in code page 932 than in UTF-8; only the replacement of an
  // ill-formed part may take more, and makes room for itself.
  size_t o = out.size();
  out.resize(o + length);
  TCp932Characters& characters = Cp932Characters();
  for (size_t i = 0; i < length;) {
    if (text[i] < 0x80) {
      // Seven-bit characters are the same bytes in code page 932.
      const size_t run = AsciiRun(text + i, length - i);
      std::memcpy(out.data() + o, text + i, run);
      o += run;
      i += run;
      continue;
    }
    if (IsPlainThreeBytes(text + i, length - i)) {
      ++census.Wide;
      o = characters.Put(DecodeUtf8(text + i, 3), out.data() + o) - out.data();
      i += 3;
      continue;
    }
    const TUtf8Sequence sequence = Utf8Sequence(utf8, i);
    if (sequence.Length == 0) {
      if (!sequence.Cut) ++census.Invalid;
      i += sequence.Skip;
      const size_t needed = o + invalid.size() + (length - i);
      if (needed > out.size()) out.resize(std::max(needed, out.size() + out.size() / 2));
      std::memcpy(out.data() + o, invalid.data(), invalid.size());
      o += invalid.size();
    } else {
      ++(sequence.Length == 2 ? census.Narrow : census.Wide);
      o = characters.Put(DecodeUtf8(text + i, sequence.Length), out.data() + o) - out.data();
      i += sequence.Length;
    }
  }
  out.resize(o);
}

std::string Utf8ToSjis(std::string_view utf8, std::string_view invalid) {
  std::string out;
  TUtf8Census census;
  AppendUtf8AsSjis(utf8, invalid, out, census);
  return out;
}

std::string Utf16ToSjis(std::string_view utf16, bool bigEndian) {
  const auto* units = reinterpret_cast<const unsigned char*>(utf16.data());
  const auto unit = [&](size_t i) -> char32_t {
    return bigEndian ? units[i] << 8 | units[i + 1] : units[i + 1] << 8 | units[i];
  };
  const size_t length = utf16.size();
  // Each unit becomes at most two bytes; a cut-off final byte becomes two.
  std::string out(length + 2, '\0');
  char* o = out.data();
  TCp932Characters& characters = Cp932Characters();
  size_t i = 0;
  for (; i + 2 <= length; i += 2) {
    const char32_t u = unit(i);
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
    } else if (u < 0xD800 || u > 0xDFFF) {
      o = characters.Put(u, o);
    } else if (u <= 0xDBFF && i + 4 <= length && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      o = characters.Put(0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00), o);
      i += 2;
    } else {
      o = std::copy(kGetaMark.begin(), kGetaMark.end(), o);  // a lone surrogate
    }
  }
  if (i < length) o = std::copy(kGetaMark.begin(), kGetaMark.end(), o);  // a cut-off final unit
  out.resize(o - out.data());
  return out;
}

bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    if (bytes[i] < 0x80) {
      i += AsciiRun(bytes + i, text.size() - i);
      continue;
    }
    const TUtf8Sequence sequence = Utf8Sequence(text, i);
    if (sequence.Length == 0) return false;
    i += sequence.Length;
  }
  return true;
}

TUtf8Census CountUtf8(std::string_view text) {
  TUtf8Census census;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    if (bytes[i] < 0x80) {
      i += AsciiRun(bytes + i, text.size() - i);
      continue;
    }
    if (IsPlainThreeBytes(bytes + i, text.size() - i)) {
      ++census.Wide;
      i += 3;
      continue;
    }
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
