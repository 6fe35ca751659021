#include "textinput/jconvert.h"

#include <algorithm>

namespace {

constexpr unsigned char kEsc = 0x1B;

// The binary pre-scan looks no further than this.
constexpr size_t kBinaryScanLimit = 512;

constexpr bool IsBinaryByte(unsigned char c) {
  return c < 0x08 || c == 0xFF;
}

// Shift_JIS lead bytes that EUC-JP never uses as a first byte (0x8E, single shift 2, aside).
constexpr bool IsSjisOnlyLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x8D) || (c >= 0x8F && c <= 0x9F);
}

// Both conversions write through a raw pointer into a string of the input's size, which they
// never exceed, and trim it at the end. The pointer is a local so that it stays in a register.
unsigned char* OutputBuffer(std::string& out, size_t capacity) {
  out.resize(capacity);
  return reinterpret_cast<unsigned char*>(out.data());
}

void TrimOutput(std::string& out, const unsigned char* end) {
  out.resize(end - reinterpret_cast<const unsigned char*>(out.data()));
}

unsigned char* PutJisChar(unsigned char* o, unsigned char j1, unsigned char j2) {
  const auto sjis = JisCharToSjis(j1, j2);
  o[0] = sjis[0];
  o[1] = sjis[1];
  return o + 2;
}

}  // namespace

TJCode DetectCode(std::string_view text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t length = text.size();
  if (length == 0) return jcAscii;

  // The last byte is never looked at, here nor in the main scan.
  const size_t preScan = std::min(kBinaryScanLimit, length - 1);
  for (size_t i = 0; i < preScan; ++i) {
    if (IsBinaryByte(t[i])) return jcBinary;
  }

  TJCode code = jcAscii;
  size_t i = 0;
  // Each step starts at i, decides at most one code and leaves i one past the last byte it looked
  // at; a step needing a byte beyond the end decides nothing.
  while ((code == jcAscii || code == jcEucOrSjis) && i + 1 < length) {
    const unsigned char c = t[i];
    const unsigned char d = t[i + 1];
    if (c == kEsc) {
      if (d == '$' && i + 2 < length) {
        const unsigned char e = t[i + 2];
        if (e == 'B') code = jcNewJis;
        if (e == '@') code = jcOldJis;
        i += 3;
      } else {
        i += 2;
      }
    } else if (IsBinaryByte(c)) {
      code = jcBinary;
    } else if (c <= 0x7F || c == 0x80 || c == 0xA0) {
      i += 1;
    } else if (IsSjisOnlyLead(c)) {
      code = jcSjis;
    } else if (c == 0x8E) {
      if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xA0) || (d >= 0xE0 && d <= 0xFC)) {
        code = jcSjis;
      } else if (d >= 0xA1 && d <= 0xDF) {
        code = jcEucOrSjis;
      }
      i += 2;
    } else if (c >= 0xA1 && c <= 0xDF) {
      if (d >= 0xF0 && d <= 0xFE) {
        code = jcEuc;
      } else if (d >= 0xA1 && d <= 0xDF) {
        code = jcEucOrSjis;
      } else if (d >= 0xE0 && d <= 0xEF) {
        code = jcEucOrSjis;
        // Run over the following high bytes until one of them decides. The byte below 0x40
        // that ends the run is skipped along with it.
        size_t k = i + 2;
        for (; k < length && t[k] >= 0x40 && code == jcEucOrSjis; ++k) {
          const unsigned char r = t[k];
          if ((r >= 0x81 && r <= 0x8D) || (r >= 0x8F && r <= 0x9C)) code = jcSjis;
          if (r == 0xFD || r == 0xFE) code = jcEuc;
        }
        i = k < length && code == jcEucOrSjis ? k + 1 : k;
        continue;
      } else if (d <= 0x9F) {
        code = jcSjis;
      }
      i += 2;
    } else if (c >= 0xF0) {  // 0xF0-0xFE; 0xFF is binary
      code = jcEuc;
    } else {  // 0xE0-0xEF
      if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xA0)) {
        code = jcSjis;
      } else if (d == 0xFD || d == 0xFE) {
        code = jcEuc;
      } else if (d >= 0xA1 && d <= 0xFC) {
        code = jcEucOrSjis;
      }
      i += 2;
    }
  }
  return code;
}

std::string ConvertCode(std::string text, TJCode target) {
  const TJCode code = DetectCode(text);
  if (code == target || target != jcSjis) return text;
  if (code == jcNewJis || code == jcOldJis) return JisToSjis(text);
  if (code == jcEuc) return EucToSjis(text);
  return text;
}

std::string JisToSjis(std::string_view text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t length = text.size();
  std::string out;
  unsigned char* o = OutputBuffer(out, length);
  bool doubleByte = false;
  size_t i = 0;
  while (i < length) {
    unsigned char c = t[i];
    if (c == kEsc) {
      // Always three bytes: ESC, the byte that picks the mode, one more of any value. The byte
      // after the sequence is taken as data even when it is ESC.
      if (i + 1 < length) {
        if (t[i + 1] == '$') doubleByte = true;
        if (t[i + 1] == '(') doubleByte = false;
      }
      i += 3;
      if (i >= length) break;
      c = t[i];
    }
    if (!doubleByte) {
      *o++ = c;
      i += 1;
    } else if (i + 1 < length) {
      o = PutJisChar(o, c, t[i + 1]);
      i += 2;
    } else {
      break;  // half a character at the end
    }
  }
  TrimOutput(out, o);
  return out;
}

std::string EucToSjis(std::string_view text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t length = text.size();
  std::string out;
  unsigned char* o = OutputBuffer(out, length);
  size_t i = 0;
  while (i < length) {
    const unsigned char c = t[i];
    if (c <= 0x80 || c == 0xFF) {
      *o++ = c;
      i += 1;
    } else if (i + 1 >= length) {
      break;  // a first byte or single shift with nothing after it
    } else if (c == 0x8E) {
      // Half-width katakana: the same byte in Shift_JIS.
      *o++ = t[i + 1];
      i += 2;
    } else {
      // 0x8F (single shift 3) pairs like any other first byte.
      o = PutJisChar(o, c & 0x7F, t[i + 1] & 0x7F);
      i += 2;
    }
  }
  TrimOutput(out, o);
  return out;
}
