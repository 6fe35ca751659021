#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Encoding.h"

namespace fs = std::filesystem;

namespace {

fs::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  throw ERegistryException("TRegistry: the user has no home folder");
}

// A name becomes one file or folder name inside its key's folder and must stay there.
void CheckName(std::string_view name, std::string_view kind, std::string_view where) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw ERegistryException("TRegistry: invalid " + std::string(kind) + " name \"" +
                             std::string(name) + "\" in \"" + std::string(where) + "\"");
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Makes a rename inside `folder` survive a crash.
bool SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

// Prefix of this process's temporary files and folders.
std::string TemporaryPrefix() {
  return ".tmp-" + std::to_string(getpid()) + "-";
}

// Removes what writers that were killed half-way left in `folder`: ".tmp-<pid>-..." entries of
// processes that no longer run.
void RemoveStaleTemporaries(const fs::path& folder) {
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(".tmp-")) continue;
    const char* digits = name.c_str() + 5;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

fs::path CurrentUserRegistryFolder() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules ask.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path base =
      (config != nullptr && config[0] == '/') ? fs::path(config) : HomeFolder() / ".config";
  return base / "registry" / "HKEY_CURRENT_USER";
}

TRegistry::TRegistry() : Root(CurrentUserRegistryFolder()) {}

fs::path TRegistry::KeyFolder(std::string_view key) const {
  fs::path folder = Root;
  std::string_view rest = key;
  if (rest.starts_with('\\')) rest.remove_prefix(1);
  if (rest.empty()) return folder;
  for (;;) {
    const size_t end = rest.find('\\');
    CheckName(rest.substr(0, end), "key", key);
    folder /= rest.substr(0, end);
    if (end == std::string_view::npos) return folder;
    rest.remove_prefix(end + 1);
  }
}

bool TRegistry::KeyExists(std::string_view key) const {
  std::error_code error;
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
  RemoveStaleTemporaries(parent);
  std::string building = (parent / (TemporaryPrefix() + "XXXXXX")).string();
  if (mkdtemp(building.data()) == nullptr) return false;
  std::error_code ignored;
  try {
    CurrentFolder = building;
    CurrentPath = key.starts_with('\\') ? std::string(key) : "\\" + std::string(key);
    fill();
  } catch (...) {
    CloseKey();
    fs::remove_all(building, ignored);
    throw;
  }
  CloseKey();
  // No replacing: a key that another writer finished meanwhile stays as that writer made it.
  if (renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0) {
    fs::remove_all(building, ignored);
    return OpenKey(key, false);
  }
  SyncFolder(parent);
  return OpenKey(key, false);
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  std::string data = Utf8ToSjis(value);
  data += '\0';
  WriteValue(name, "REG_SZ", data);
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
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
  CheckName(name, "value", CurrentPath);

  std::string content(type);
  content += ' ';
  content += std::to_string(data.size());
  content += '\n';
  content += data;

  // The value file is replaced in one rename, so a reader sees the old value or the new one,
  // never a part; a failed write removes its temporary file.
  RemoveStaleTemporaries(CurrentFolder);
  std::string temporary = (CurrentFolder / (TemporaryPrefix() + "XXXXXX")).string();
  int error = 0;
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
  } else {
    if (!WriteAll(fd, content) || fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), (CurrentFolder / name).c_str()) != 0)
      error = errno;
    if (error != 0) unlink(temporary.c_str());
  }
  if (error == 0 && !SyncFolder(CurrentFolder)) error = errno;
  if (error != 0)
    throw ERegistryException("TRegistry: cannot write value \"" + std::string(name) + "\" in key " +
                             CurrentPath + ": " + std::strerror(error));
}
