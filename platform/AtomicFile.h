// Files and folders that appear whole or not at all: the new content is written beside its place
// under a temporary name, reaches the disk, and one rename puts it there. A reader sees the old
// file or the new one, never a part, also after a crash.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// How one kind of writer names its temporary files in the folder it writes into, and which of them
// were left by writers killed half-way.
class TTemporaryNames {
 public:
  virtual ~TTemporaryNames() = default;
  // The name of this process's attempt `attempt` (0, 1, ...) at a new temporary file; the next
  // attempt is made while the name is taken.
  virtual std::string Name(int attempt) const = 0;
  // Whether the folder entry `entry` is a temporary file that no running writer still fills.
  virtual bool IsStale(const std::string& entry) const = 0;

  // Removes the stale temporary files and folders of `folder`.
  void RemoveStale(const std::filesystem::path& folder) const;
};

// "<name>.<pid>.<n>.tmp" beside the file `name` (a file name without folder). Writers of that file
// hold a lock on it while their temporary file exists: under that lock every one found is stale.
class TNumberedTemporaries : public TTemporaryNames {
 public:
  explicit TNumberedTemporaries(std::string name) : FileName(std::move(name)) {}
  std::string Name(int attempt) const override;
  bool IsStale(const std::string& entry) const override;

 private:
  std::string FileName;
};

// Hidden ".tmp-<pid>-<n>" entries, for folders where several files are written: stale once
// process <pid> no longer runs.
class TProcessTemporaries : public TTemporaryNames {
 public:
  std::string Name(int attempt) const override;
  bool IsStale(const std::string& entry) const override;
};

// Replaces (or creates) the file `target` with `data` and the permission bits `mode`, through a
// temporary file in the same folder named by `names`. Returns 0, or the errno of the step that
// failed; the temporary file is then gone and `target` as it was. A folder that cannot be synced
// at all (EINVAL) does not count as a failure.
int ReplaceFileContents(const std::filesystem::path& target, std::string_view data, mode_t mode,
                        const TTemporaryNames& names);

// Creates the folder `target` (its parent must exist) so that it appears whole: `fill` fills a
// hidden folder beside it, named by `names`, which one rename then puts in place unless something
// of that name exists by then. Returns 0, EEXIST when `target` was there first, or the errno of the
// step that failed; the hidden folder is gone in every case but success. An exception from `fill`
// propagates the same way.
int CreateFolderWhole(const std::filesystem::path& target, const TTemporaryNames& names,
                      const std::function<void(const std::filesystem::path& building)>& fill);
