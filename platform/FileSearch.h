// Find-first-file: the name under which the file system stores the entry a path names.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What the search asks of the file system; tests put a fake one in its place.
class TDirectoryReader {
 public:
  virtual ~TDirectoryReader() = default;
  // True when an entry of any kind (file, folder, link) exists at `path`.
  virtual bool EntryExists(const std::string& path) = 0;
  // The names held by the folder `dir`, without "." and "..", in no particular order; empty when
  // it cannot be read.
  virtual std::vector<std::string> EntryNames(const std::string& dir) = 0;
};

// The stored name of the entry that the last component of `path` names, of any kind:
// - when the entry exists, its stored spelling: the name itself, or on a case-insensitive mount
//   the folder's entry that equals it ignoring ASCII case;
// - otherwise, when the last component holds * or ?, the first entry in byte order that matches
//   it as a pattern ("." and ".." never match);
// - otherwise nothing. A path ending in '/' names no entry.
std::optional<std::string> FindFirstFile(const std::string& path);

// Puts `reader` behind FindFirstFile and returns the previous one; nullptr restores the real file
// system.
TDirectoryReader* SetDirectoryReader(TDirectoryReader* reader);
