// The syntax of PDF's numbers, strings and names, written the same in every locale: a decimal
// point is always '.', digits are always ASCII.
#pragma once

#include <QString>
#include <string>

void AppendInt(std::string& out, long long value);
// At least `width` digits, with leading zeros.
void AppendPadded(std::string& out, long long value, std::size_t width);
// A number given in hundredths: "-12.5", "3".
void AppendHundredths(std::string& out, long long value);
// A real rounded to `decimals` places, without trailing zeros: "0.12", "-3".
void AppendReal(std::string& out, double value, int decimals = 2);
// `value` as `digits` upper-case hex digits.
void AppendHex(std::string& out, unsigned value, int digits);

// Writes the byte `c` as it stands inside a literal string "(...)" to `out`, escaped where a
// reader would take it for a delimiter or normalise it (line ends); returns the bytes written
// (1 or 2).
int EscapeLiteralByte(char c, char* out);

// A text string in UTF-16BE with its byte-order mark, as a hex string: "<FEFF...>".
std::string TextString(const QString& text);
// A name made of the ASCII letters and digits of `text` ("Font" when there are none).
std::string NameOf(const QString& text);
