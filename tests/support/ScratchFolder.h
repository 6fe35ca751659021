// Temporary folders and environment for tests that work on files: every test gets its own folder,
// removed afterwards, and can point HOME and XDG_* variables at it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TScratchFolder {
 public:
  // A new, empty folder below the system's temporary folder.
  TScratchFolder();
  // Removes the folder with everything in it, unlocking what MakeUnwritable locked.
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return Folder; }
  // The folder's path, '/' and `name` (joined as text: a `name` starting with '/' gives '//').
  std::string operator/(const std::string& name) const { return Folder.string() + "/" + name; }
  // Writes `bytes` to `name` inside the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

  // Makes `folder` (inside this one) refuse new files and renames, also for root, who ignores
  // permissions: immutable (chattr +i) when running as root, mode 0555 otherwise. False when
  // the file system or the process's capabilities do not allow it.
  bool MakeUnwritable(const std::filesystem::path& folder);

 private:
  std::filesystem::path Folder;
  std::vector<std::filesystem::path> Locked;
};

// Sets an environment variable (or unsets it, for std::nullopt) for the life of the object.
class TScopedEnv {
 public:
  TScopedEnv(std::string name, std::optional<std::string> value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string Name;
  std::optional<std::string> Old;
};

std::string ReadFileBytes(const std::filesystem::path& file);
// Creates the file's folders as needed.
void WriteFileBytes(const std::filesystem::path& file, const std::string& data);

// Everything below `folder`: relative path to file content, folders with a trailing '/' and an
// empty content. Empty when the folder does not exist.
std::map<std::string, std::string> FolderTree(const std::filesystem::path& folder);
