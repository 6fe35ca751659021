/*
 * Turns failed assertions and errno codes into thrown exceptions, and scales integers through a
 * 64-bit product that two ints cannot overflow.
 */
#include "platform/SysUtils.h"

#include <cstring>

void AssertionFailed(std::string_view text, std::string_view unit, int line) {
  throw EAssertionFailed(std::string(text) + " (" + std::string(unit) + ", line " +
                         std::to_string(line) + ")");
}

void RaiseOSError(int errorCode, std::string_view context) {
  std::string message =
      "System Error.  Code: " + std::to_string(errorCode) + ".\n" + std::strerror(errorCode);
  if (!context.empty()) message = std::string(context) + ": " + message;
  throw EOSError(message, errorCode);
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = (c > 0 ? c : -c) / 2;
  const bool negative = (product < 0) != (c < 0);
  // Adding half the divisor's size before the truncating division rounds halves away from zero: 5
  // * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
  const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c > 0 ? c : -c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}
