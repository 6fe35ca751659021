/*
 * Finds one folder entry for a path whose last part may hold wildcards, and returns its name
 * without the folder. An entry that exists under the literal path wins; only then are * and ?
 * tried against the folder's names. Both steps go through a replaceable directory reader shared by
 * the whole process.
 */
#include "platform/FileSearch.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

class TRealDirectoryReader : public TDirectoryReader {
 public:
  bool EntryExists(const std::string& path) override {
    struct stat st;
    // lstat does not follow links, so a symbolic link with a missing target still exists here.
    return ::lstat(path.c_str(), &st) == 0;
  }

  std::vector<std::string> EntryNames(const std::string& dir) override {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be opened looks the same as an empty one.
    if (!d) return names;
    while (const dirent* entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
  }
};

TDirectoryReader& RealReader() {
  static TRealDirectoryReader real;
  return real;
}

TDirectoryReader*& Reader() {
  static TDirectoryReader* reader = &RealReader();
  return reader;
}

// `name` as an fnmatch pattern in which only * and ? are wildcards.
std::string WildcardPattern(const std::string& name) {
  std::string pattern;
  for (const char c : name) {
    // For example "a[1]*.txt" becomes "a\[1]*.txt", so the bracket matches itself instead of
    // opening a character set.
    if (c == '[' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// The first name in byte order for which `matches` holds.
template <typename Predicate>
std::optional<std::string> FirstMatch(std::vector<std::string> names, Predicate matches) {
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  const auto found = std::find_if(names.begin(), names.end(), matches);
  if (found == names.end()) return std::nullopt;
  return *found;
}

}  // namespace

std::optional<std::string> FindFirstFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  // "a.txt" searches ".", "/a.txt" searches "/" and "docs/a.txt" searches "docs".
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  TDirectoryReader& reader = *Reader();

  if (reader.EntryExists(path)) {
    // On a case-insensitive mount the name given may differ from the stored one in case only.
    const std::vector<std::string> names = reader.EntryNames(dir);
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    const auto stored = FirstMatch(names, [&](const std::string& entry) {
      return ::strcasecmp(entry.c_str(), name.c_str()) == 0;
    });
    // The entry can exist while its folder cannot be listed; the name as given then stands.
    return stored ? stored : name;
  }
  if (name.find_first_of("*?") == std::string::npos) return std::nullopt;
  const std::string pattern = WildcardPattern(name);
  return FirstMatch(reader.EntryNames(dir), [&](const std::string& entry) {
    return ::fnmatch(pattern.c_str(), entry.c_str(), 0) == 0;
  });
}

TDirectoryReader* SetDirectoryReader(TDirectoryReader* reader) {
  TDirectoryReader* previous = Reader();
  // Only the pointer is kept, so the caller's reader must outlive its use here.
  Reader() = reader ? reader : &RealReader();
  return previous;
}
