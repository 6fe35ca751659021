// Initialisation files with the profile-string rules: sections and keys are found by name,
// whatever their order and letter case, and every write reaches the disk at once and atomically,
// keeping every other line of the file as it was. Writes of several processes to one file are
// serialised, so none undoes another's.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/SysUtils.h"

// A write to an ini file could not be carried out; the message names the file.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

// One key's new value, for TIniFile::WriteValues.
struct TIniValue {
  std::string_view Section;
  std::string_view Ident;
  std::string Value;
};

class TIniFile {
 public:
  // Longest string a read returns, in bytes.
  static constexpr std::size_t kMaxStringLength = 2047;

  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  // A file that reads `defaultsFileName` while it is missing or empty, and starts as a copy of it
  // at its first write.
  TIniFile(std::string fileName, std::string defaultsFileName)
      : FFileName(std::move(fileName)), FDefaultsFileName(std::move(defaultsFileName)) {}

  const std::string& FileName() const { return FFileName; }
  const std::string& DefaultsFileName() const { return FDefaultsFileName; }

  // Reads never fail: a file that cannot be read, or is no regular file (a FIFO, a device), is an
  // empty one, and a missing section or key gives `def`. Values come back as UTF-8; one that is not
  // valid UTF-8 is taken as code page 932. A string is cut to kMaxStringLength bytes at a character
  // boundary.
  std::string ReadString(std::string_view section, std::string_view ident,
                         const std::string& def) const;
  // Decimal, or hexadecimal after "0x" / "0X"; anything else gives `def`.
  int ReadInteger(std::string_view section, std::string_view ident, int def) const;
  // An integer; anything but 0 is true.
  bool ReadBool(std::string_view section, std::string_view ident, bool def) const;

  // Each write replaces the file through a temporary file in the same folder (creating a missing
  // folder), so the file on disk is always either the old or the new one whole; a symbolic link is
  // followed and its target replaced. Temporary files that a killed writer left are removed. A
  // read-only file (no write permission for anybody), a file that is no regular file or any other
  // failure raises EIniFileException "<path> に書き込めません". A write of the value the file holds
  // already leaves the file as it is.
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  // Decimal.
  void WriteInteger(std::string_view section, std::string_view ident, int value);
  // 1 or 0.
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  // Writes the keys in their order as WriteString would one by one, with the file read and
  // replaced once. When that replace fails (a full disk), the keys are written one by one, so that
  // those before the one that does not fit are written, and the failure is raised.
  void WriteValues(std::span<const TIniValue> values);

 private:
  void Write(std::span<const TIniValue> values);

  std::string FFileName;
  std::string FDefaultsFileName;
};
