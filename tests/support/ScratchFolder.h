// Temporary folders and environment for tests that work on files: every test gets its own folder,
// removed afterwards, and can point HOME, XDG_* and other variables at it for as long as the folder
// lives.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Environment variables changed for the life of the object: each one it sets or unsets gets back
// the value it had before the first change.
class TScopedEnv {
 public:
  TScopedEnv() = default;
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

  // Sets `name` to `value`, or unsets it for std::nullopt.
  void Set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> Saved;
};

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

  // Sets the environment variable `name` to `value` (unsets it for std::nullopt) until the folder
  // goes; then it gets back the value it had before.
  void SetEnv(const std::string& name, const std::optional<std::string>& value) {
    Env.Set(name, value);
  }

 private:
  std::filesystem::path Folder;
  std::vector<std::filesystem::path> Locked;
  TScopedEnv Env;
};

std::string ReadFileBytes(const std::filesystem::path& file);
// Creates the file's folders as needed.
void WriteFileBytes(const std::filesystem::path& file, const std::string& data);

// Everything below `folder`: relative path to file content, folders with a trailing '/' and an
// empty content. Empty when the folder does not exist.
std::map<std::string, std::string> FolderTree(const std::filesystem::path& folder);
