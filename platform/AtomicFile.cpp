/*
 * Replaces a file or creates a folder so that others see it complete or not at all. Both functions
 * build under a temporary name in the target's own folder, since a rename is atomic just within
 * one file system, then rename it into place and sync the folder. The TTemporaryNames classes
 * supply the names and recognise leftovers for RemoveStale. Failures come back as errno values;
 * exceptions from `fill` pass through.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/FileDescriptor.h"

namespace fs = std::filesystem;

namespace {

// A failed temporary name is tried again this often before the write gives up.
constexpr int kAttempts = 100;

bool IsDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// write may take part of the data or be interrupted by a signal, so it goes on from where the last
// call stopped.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

fs::path FolderOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// Makes the renames inside `folder` survive a crash. 0 or the errno of the failure.
int SyncFolder(const fs::path& folder) {
  const TFileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  return fsync(fd.Get()) == 0 ? 0 : errno;
}

}  // namespace

// Works as far as it can: an entry that cannot be removed is passed over, and a folder that cannot
// be read ends the loop quietly.
void TTemporaryNames::RemoveStale(const fs::path& folder) const {
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    if (!IsStale(it->path().filename().string())) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

std::string TNumberedTemporaries::Name(int attempt) const {
  return FileName + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
}

bool TNumberedTemporaries::IsStale(const std::string& entry) const {
  if (!entry.starts_with(FileName + ".") || !entry.ends_with(".tmp")) return false;
  const std::string_view middle =
      std::string_view(entry).substr(FileName.size() + 1, entry.size() - FileName.size() - 5);
  const std::size_t dot = middle.find('.');
  return dot != std::string_view::npos && IsDigits(middle.substr(0, dot)) &&
         IsDigits(middle.substr(dot + 1));
}

std::string TProcessTemporaries::Name(int attempt) const {
  return ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

bool TProcessTemporaries::IsStale(const std::string& entry) const {
  if (!entry.starts_with(".tmp-")) return false;
  const std::string_view rest = std::string_view(entry).substr(5);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !IsDigits(rest.substr(0, dash))) return false;
  const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
  // Signal 0 delivers nothing and just tests for the process. Only ESRCH means it is gone; EPERM
  // means it runs under another user. Zero and negative numbers would address process groups.
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int ReplaceFileContents(const fs::path& target, std::string_view data, mode_t mode,
                        const TTemporaryNames& names) {
  const fs::path folder = FolderOf(target);
  fs::path temporary;
  TFileDescriptor fd;
  for (int attempt = 0; !fd && attempt < kAttempts; ++attempt) {
    temporary = folder / names.Name(attempt);
    // O_EXCL refuses a name already taken, which moves on to the next attempt. The file stays
    // private to its owner until fchmod sets `mode`, which the umask does not reduce.
    fd.Reset(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return errno;
  }
  if (!fd) return EEXIST;

  int error = 0;
  // Stops at the first failure, so errno is that step's. The data is synced before the rename;
  // otherwise a crash could leave the new name with incomplete contents.
  if (fchmod(fd.Get(), mode) != 0 || !WriteAll(fd.Get(), data) || fsync(fd.Get()) != 0)
    error = errno;
  if (!fd.Close() && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  error = SyncFolder(folder);
  // EINVAL comes from file systems that cannot sync a folder and counts as success. Any other
  // error is returned although the target has already been replaced.
  return error == EINVAL ? 0 : error;
}

int CreateFolderWhole(const fs::path& target, const TTemporaryNames& names,
                      const std::function<void(const fs::path& building)>& fill) {
  const fs::path parent = FolderOf(target);
  fs::path building;
  bool made = false;
  for (int attempt = 0; !made && attempt < kAttempts; ++attempt) {
    building = parent / names.Name(attempt);
    made = mkdir(building.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return errno;
  }
  if (!made) return EEXIST;

  std::error_code ignored;
  try {
    fill(building);
  } catch (...) {
    // A half-filled folder is removed before the caller's exception goes on.
    fs::remove_all(building, ignored);
    throw;
  }
  // No replacing: a folder that another writer finished meanwhile stays as that writer made it.
  if (renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Saved before the cleanup can change errno. Both codes mean that the target exists, so
    // callers have one value to test.
    const int error = errno == ENOTEMPTY ? EEXIST : errno;
    fs::remove_all(building, ignored);
    return error;
  }
  // The result is ignored, as the folder is already in place under its final name.
  SyncFolder(parent);
  return 0;
}
