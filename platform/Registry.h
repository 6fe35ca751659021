// The current user's registry (HKEY_CURRENT_USER), kept as a folder tree below
// $XDG_CONFIG_HOME/registry/HKEY_CURRENT_USER ($HOME/.config when XDG_CONFIG_HOME is unset, empty
// or not absolute). A key is a folder; a value is a file named after the value.
//
// Value file: a header line "<type> <length>\n" (type REG_SZ or REG_DWORD, length in decimal),
// then exactly <length> bytes of data, as the registry hands them to a reader:
//   REG_SZ     the string's Shift_JIS bytes and a terminating zero byte, counted in the length;
//   REG_DWORD  four bytes, least significant first.
// For example "Build" = 1942 is the 16 bytes "REG_DWORD 4\n" 96 07 00 00.
//
// Key paths separate their keys with backslashes and start at the root, with or without a leading
// backslash. Names are case-sensitive. Entries named ".tmp-<pid>-..." are work in progress of
// process <pid>; once that process is gone, the next write in their folder removes them. A name
// that could leave its folder (".", "..", one holding
// '/' or a zero byte) or is empty is refused with ERegistryException.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/SysUtils.h"

// The registry refused an operation: a name it cannot hold, a value it cannot write.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// The folder that holds HKEY_CURRENT_USER, from the environment at the time of the call.
std::filesystem::path CurrentUserRegistryFolder();

// Opens keys of HKEY_CURRENT_USER with full access and writes values into the open key.
class TRegistry {
 public:
  TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  bool KeyExists(std::string_view key) const;
  // Makes `key` the open key; with `canCreate` missing keys on the way are created. False, and
  // the open key unchanged, when the key is missing or its folder cannot be written to.
  bool OpenKey(std::string_view key, bool canCreate);
  void CloseKey();
  // Creates `key` (its parent key must exist) so that it appears whole or not at all: `fill`
  // writes the key's values into the open key while it is still hidden beside its place, and one
  // rename then puts it there. A key that exists by then is left as it is and opened instead.
  // False, with nothing left behind, when the key cannot be made or opened; an exception from
  // `fill` also leaves nothing behind and propagates. The key stays open.
  bool CreateKeyWhole(std::string_view key, const std::function<void()>& fill);

  // Write into the open key, replacing a value of the same name. `value` is UTF-8 and is stored
  // in Shift_JIS. Raise ERegistryException when no key is open or the value cannot be written;
  // the old value then stays whole.
  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);

 private:
  std::filesystem::path KeyFolder(std::string_view key) const;
  void WriteValue(std::string_view name, std::string_view type, std::string_view data);

  std::filesystem::path Root;
  // Empty while no key is open.
  std::filesystem::path CurrentFolder;
  std::string CurrentPath;
};
