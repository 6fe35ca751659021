/*
 * Creates a unique folder, tracks what was locked or changed, and undoes it on destruction. The
 * destructor body unlocks and removes the folder; the environment member is destroyed after that,
 * so variables change back only once the removal has run. The free functions read and write whole
 * files and throw on failure, while FolderTree ends its walk quietly on a directory error.
 */
#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Sets or clears the immutable flag of a folder; false when the file system refuses.
bool SetImmutable(const fs::path& folder, bool immutable) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Changes one bit and keeps the folder's other flags, hence the read before.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

}  // namespace

TScratchFolder::TScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "quillmoor-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Folder = pattern;
}

TScratchFolder::~TScratchFolder() {
  for (const fs::path& folder : Locked) {
    // Undoes the lock by the means MakeUnwritable used, and before remove_all, which cannot empty
    // a locked folder.
    if (geteuid() == 0)
      SetImmutable(folder, false);
    else
      chmod(folder.c_str(), 0755);
  }
  std::error_code ignored;
  fs::remove_all(Folder, ignored);
}

bool TScratchFolder::MakeUnwritable(const fs::path& folder) {
  const bool locked =
      geteuid() == 0 ? SetImmutable(folder, true) : chmod(folder.c_str(), 0555) == 0;
  if (!locked) return false;
  // Noted before the check below, so the folder is unlocked even when this returns false.
  Locked.push_back(folder);
  return access(folder.c_str(), W_OK) != 0;
}

void TScopedEnv::Set(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change saves: a variable set from a to b to c still goes back to a. An empty
  // optional records that it was unset.
  if (!Saved.contains(name)) {
    const char* old = std::getenv(name.c_str());
    Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

TScopedEnv::~TScopedEnv() {
  for (const auto& [name, value] : Saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

std::string ReadFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& file, const std::string& data) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << data;
  // Flushes here because the stream's destructor would swallow a late write error.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::map<std::string, std::string> FolderTree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (it->is_directory())
      tree[name + "/"] = "";
    else
      tree[name] = ReadFileBytes(it->path());
  }
  return tree;
}

std::string TScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = *this / name;
  WriteFileBytes(path, bytes);
  return path;
}
