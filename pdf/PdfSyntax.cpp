/*
 * Appends numbers, strings and names to PDF text without consulting the locale. Integers go
 * through AppendInt, which the padded and hundredths forms build on, and reals through to_chars.
 */
#include "pdf/PdfSyntax.h"

#include <cctype>
#include <charconv>
#include <cmath>

void AppendInt(std::string& out, long long value) {
  // Enough for any long long: the longest takes 20 characters.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void AppendPadded(std::string& out, long long value, std::size_t width) {
  std::string digits;
  AppendInt(digits, value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

void AppendHundredths(std::string& out, long long value) {
  // The sign is written apart, since -5 / 100 is 0 and would lose it: -5 gives "-0.05".
  if (value < 0) {
    out += '-';
    value = -value;
  }
  AppendInt(out, value / 100);
  if (const int fraction = static_cast<int>(value % 100)) {
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10) out += static_cast<char>('0' + fraction % 10);
  }
}

void AppendReal(std::string& out, double value, int decimals) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) {  // beyond any page: PDF readers' limit
    AppendInt(out, value < 0 ? -32767 : 32767);
    return;
  }
  std::string_view number(buffer, end - buffer);
  // Zeros are stripped just behind a point, so that "100" with no decimals stays as it is.
  if (number.find('.') != std::string_view::npos) {
    while (number.back() == '0') number.remove_suffix(1);
    if (number.back() == '.') number.remove_suffix(1);
  }
  // A small negative value rounds to this: -0.001 at two places is "-0.00", stripped to "-0".
  if (number == "-0") number = "0";
  out += number;
}

void AppendHex(std::string& out, unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Highest digit first; bits above the requested digits are dropped.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// `out` needs room for two bytes whatever `c` is.
int EscapeLiteralByte(char c, char* out) {
  switch (c) {
    case '(':
    case ')':
    case '\\':
      out[0] = '\\';
      out[1] = c;
      return 2;
    case '\r':
      out[0] = '\\';
      out[1] = 'r';
      return 2;
    case '\n':
      out[0] = '\\';
      out[1] = 'n';
      return 2;
    default:
      out[0] = c;
      return 1;
  }
}

std::string TextString(const QString& text) {
  std::string out = "<FEFF";
  for (const QChar c : text) AppendHex(out, c.unicode(), 4);
  return out + ">";
}

std::string NameOf(const QString& text) {
  std::string name;
  for (const QChar c : text)
    if (c.unicode() < 0x80 && std::isalnum(c.unicode())) name += static_cast<char>(c.unicode());
  return name.empty() ? "Font" : name;
}
