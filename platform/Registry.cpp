/*
 * Stores registry keys as folders and values as small files below Root, which is fixed when a
 * TRegistry is constructed. KeyFolder turns a key path into a folder and checks each name on the
 * way. OpenKey and CreateKeyWhole set CurrentFolder and CurrentPath, and the write methods encode
 * their data and pass it to WriteValue, which needs that open key. CurrentFolder decides where a
 * value goes, while CurrentPath serves the error messages.
 */
#include "platform/Registry.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Encoding.h"
#include "platform/XdgFolders.h"

namespace fs = std::filesystem;

namespace {

// A name becomes one file or folder name inside its key's folder and must stay there.
void CheckName(std::string_view name, std::string_view kind, std::string_view where) {
  // The explicit length 2 keeps the zero byte in the searched set; a plain literal would end
  // before it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw ERegistryException("TRegistry: invalid " + std::string(kind) + " name \"" +
                             std::string(name) + "\" in \"" + std::string(where) + "\"");
}

}  // namespace

fs::path CurrentUserRegistryFolder() {
  const fs::path config = XdgConfigHome();
  if (config.empty()) throw ERegistryException("TRegistry: the user has no home folder");
  return config / "registry" / "HKEY_CURRENT_USER";
}

TRegistry::TRegistry() : Root(CurrentUserRegistryFolder()) {}

fs::path TRegistry::KeyFolder(std::string_view key) const {
  fs::path folder = Root;
  std::string_view rest = key;
  if (rest.starts_with('\\')) rest.remove_prefix(1);
  if (rest.empty()) return folder;
  for (;;) {
    const size_t end = rest.find('\\');
    // "\Software\App" gives Root/Software/App. A doubled or trailing backslash leaves an empty
    // name, which CheckName refuses.
    CheckName(rest.substr(0, end), "key", key);
    folder /= rest.substr(0, end);
    if (end == std::string_view::npos) return folder;
    rest.remove_prefix(end + 1);
  }
}

bool TRegistry::KeyExists(std::string_view key) const {
  std::error_code error;
  // With the error code, a folder that cannot be examined counts as missing; an invalid name still
  // throws.
  return fs::is_directory(KeyFolder(key), error);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  const fs::path folder = KeyFolder(key);
  std::error_code error;
  if (canCreate) fs::create_directories(folder, error);
  // Full access means values can be written: the folder must take new files.
  if (error || !fs::is_directory(folder, error) || access(folder.c_str(), W_OK | X_OK) != 0)
    return false;
  CurrentFolder = folder;
  CurrentPath = key.starts_with('\\') ? std::string(key) : "\\" + std::string(key);
  return true;
}

void TRegistry::CloseKey() {
  CurrentFolder.clear();
  CurrentPath.clear();
}

bool TRegistry::CreateKeyWhole(std::string_view key, const std::function<void()>& fill) {
  const fs::path folder = KeyFolder(key);
  const fs::path parent = folder.parent_path();
  if (access(parent.c_str(), W_OK | X_OK) != 0) return false;
  const TProcessTemporaries temporaries;
  temporaries.RemoveStale(parent);
  // While `fill` runs, the open key is the hidden folder, so the ordinary write methods put their
  // values there. The key that was open before is not restored, even when the call then returns
  // false.
  const int error = CreateFolderWhole(folder, temporaries, [&](const fs::path& building) {
    CurrentFolder = building;
    CurrentPath = key.starts_with('\\') ? std::string(key) : "\\" + std::string(key);
    try {
      fill();
    } catch (...) {
      // The hidden folder is about to be removed, so the open key must not go on pointing at it.
      CloseKey();
      throw;
    }
    CloseKey();
  });
  // A key that another writer finished meanwhile stays as that writer made it, and is opened.
  if (error != 0 && error != EEXIST) return false;
  // The folder now has its final name, so the key is opened again under that path.
  return OpenKey(key, false);
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  // The zero is added after the conversion and counted in the length: "AB" is stored as three
  // bytes under the header "REG_SZ 3".
  std::string data = Utf8ToSjis(value);
  data += '\0';
  WriteValue(name, "REG_SZ", data);
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  // Converting to unsigned keeps the two's complement bits and makes the shifts well defined: -2
  // becomes FE FF FF FF.
  const auto bits = static_cast<std::uint32_t>(value);
  const char data[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                        static_cast<char>((bits >> 16) & 0xFF),
                        static_cast<char>((bits >> 24) & 0xFF)};
  WriteValue(name, "REG_DWORD", std::string_view(data, sizeof data));
}

void TRegistry::WriteValue(std::string_view name, std::string_view type, std::string_view data) {
  if (CurrentFolder.empty())
    throw ERegistryException("TRegistry: no key is open to write \"" + std::string(name) +
                             "\" into");
  // The name becomes a file name below, so it is checked before it is joined to the folder.
  CheckName(name, "value", CurrentPath);

  std::string content(type);
  content += ' ';
  content += std::to_string(data.size());
  content += '\n';
  content += data;

  // The value file is replaced in one rename, so a reader sees the old value or the new one,
  // never a part; a failed write removes its temporary file.
  const TProcessTemporaries temporaries;
  temporaries.RemoveStale(CurrentFolder);
  // Mode 0600 lets only the owner read and write the value file.
  const int error = ReplaceFileContents(CurrentFolder / name, content, 0600, temporaries);
  if (error != 0)
    throw ERegistryException("TRegistry: cannot write value \"" + std::string(name) + "\" in key " +
                             CurrentPath + ": " + std::strerror(error));
}
