// The exception family and the small helpers the system shares.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// Root of every exception the system raises; carries a message in the platform's encoding (UTF-8).
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// Ends what is in hand without a message: the error box stays silent for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// A file could not be opened, read, written or closed.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// Memory for a buffer or a text could not be had.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// An internal consistency check failed; the message names the text, the unit and the line.
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// A call into the operating system or a system service failed.
class EOSError : public Exception {
 public:
  EOSError(std::string message, int errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

// The platform printer object refused an operation ("印刷中" for a second job, a vanished printer).
class EPrinter : public Exception {
 public:
  using Exception::Exception;
};

// "<text> (<unit>, line <line>)", as an assertion failure reports itself.
[[noreturn]] void AssertionFailed(std::string_view text, std::string_view unit, int line);

// Raises EOSError with the system's text for errno-style code `errorCode`.
[[noreturn]] void RaiseOSError(int errorCode, std::string_view context = {});

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);
