/*
 * Checks that GetLongFileName replaces the last part of a path, which may hold wildcards, with the
 * spelling stored in its folder, and returns the path unchanged when nothing matches. The first
 * suite works on real files. The second puts an in-memory directory reader in place of the real
 * one, so that case-insensitive lookup is tested whatever disk the tests run on. Both take their
 * rows from the same kind of table.
 */
#include "textinput/longFileName.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/FileSearch.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScratchFolder.h"

namespace {

struct TNameCase {
  const char* Name;
  std::string Path;
  std::string Long;
};

std::ostream& operator<<(std::ostream& os, const TNameCase& c) {
  return os << c.Name;
}

// A real folder holding ReadMe.txt, b1.txt, b2.txt and the folder Sub. Paths in the table are
// relative to it.
class LongFileNameOnDiskTest : public testing::TestWithParam<TNameCase> {
 protected:
  void SetUp() override {
    // b2.txt is written before b1.txt, so a match picked in order of creation would fail the row
    // QuestionMark.
    for (const char* name : {"ReadMe.txt", "b2.txt", "b1.txt"}) Dir.Write(name, "x");
    ::mkdir((Dir / "Sub").c_str(), 0755);
  }
  TScratchFolder Dir;
};

TEST_P(LongFileNameOnDiskTest, Lengthens) {
  // Both sides carry the same folder in front, so a change to that part fails too.
  EXPECT_EQ(GetLongFileName(Dir / GetParam().Path), Dir / GetParam().Long);
}

// "*.txt" fits all three files; R (0x52) comes before b (0x62) in byte order, while an order that
// ignores case would put b1.txt first.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongFileNameOnDiskTest,
    testing::Values(TNameCase{"StoredName", "ReadMe.txt", "ReadMe.txt"},
                    TNameCase{"QuestionMark", "b?.txt", "b1.txt"},
                    TNameCase{"StarFirstInByteOrder", "*.txt", "ReadMe.txt"},
                    TNameCase{"Folder", "Sub", "Sub"},
                    TNameCase{"DoubleSeparatorKept", "/b*", "/b1.txt"},
                    TNameCase{"EndsInSeparator", "Sub/", "Sub/"},
                    TNameCase{"Missing", "missing.txt", "missing.txt"},
                    TNameCase{"MissingFolder", "none/ReadMe.txt", "none/ReadMe.txt"},
                    TNameCase{"NoWildcardMatch", "*.none", "*.none"},
                    // A case-sensitive file system holds no README.TXT; none is invented.
                    TNameCase{"OtherCaseOnCaseSensitiveDisk", "README.TXT", "README.TXT"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A case-insensitive mount, as a USB stick's FAT file system is, holding the given paths.
class TCaseInsensitiveDisk : public TDirectoryReader {
 public:
  explicit TCaseInsensitiveDisk(std::vector<std::string> paths) : Paths(std::move(paths)) {}

  // Compares whole paths, so a folder exists only if it is listed itself, not merely because a
  // file below it is.
  bool EntryExists(const std::string& path) override {
    for (const auto& stored : Paths) {
      if (::strcasecmp(stored.c_str(), path.c_str()) == 0) return true;
    }
    return false;
  }

  std::vector<std::string> EntryNames(const std::string& dir) override {
    std::vector<std::string> names;
    // The root already ends in a separator, and names relative to "." are stored without a folder,
    // so neither gets a further "/".
    const std::string prefix = dir == "." ? "" : (dir == "/" ? "/" : dir + "/");
    for (const auto& stored : Paths) {
      // Keeps direct children only: the entry must be longer than the prefix and have no separator
      // after it. For "/" this keeps "/media" and drops "/media/usb"; for "." it drops everything
      // starting with "/".
      if (stored.size() > prefix.size() &&
          ::strncasecmp(stored.c_str(), prefix.c_str(), prefix.size()) == 0 &&
          stored.find('/', prefix.size()) == std::string::npos) {
        // Cut from the stored path rather than the requested one, so the caller gets the disk's
        // spelling.
        names.push_back(stored.substr(prefix.size()));
      }
    }
    return names;
  }

 private:
  std::vector<std::string> Paths;
};

class LongFileNameCaseInsensitiveTest : public testing::TestWithParam<TNameCase> {
 protected:
  // Must stay declared before OnDisk, which is given its address: members are destroyed in reverse
  // order, so Disk outlives the override.
  TCaseInsensitiveDisk Disk{{"/ReadMe.txt", "/media", "/media/usb", "/media/usb/docs",
                             "/media/usb/docs/ReadMe.txt", "/media/usb/docs/Notes.txt",
                             "ReadMe.txt"}};
  TScopedOverride<SetDirectoryReader> OnDisk{&Disk};
};

TEST_P(LongFileNameCaseInsensitiveTest, TakesStoredSpelling) {
  EXPECT_EQ(GetLongFileName(GetParam().Path), GetParam().Long);
}

// Only the last part is respelled: "/MEDIA/USB/DOCS" keeps its capitals in front of ReadMe.txt,
// and a path ending in a separator has no last part to correct.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongFileNameCaseInsensitiveTest,
    testing::Values(TNameCase{"File", "/media/usb/docs/README.TXT", "/media/usb/docs/ReadMe.txt"},
                    TNameCase{"FolderPartUntouched", "/MEDIA/USB/DOCS/readme.txt",
                              "/MEDIA/USB/DOCS/ReadMe.txt"},
                    TNameCase{"InRoot", "/README.TXT", "/ReadMe.txt"},
                    TNameCase{"Relative", "readme.TXT", "ReadMe.txt"},
                    TNameCase{"Folder", "/media/usb/DOCS", "/media/usb/docs"},
                    TNameCase{"Wildcard", "/media/usb/docs/N*", "/media/usb/docs/Notes.txt"},
                    TNameCase{"EndsInSeparator", "/media/usb/DOCS/", "/media/usb/DOCS/"},
                    TNameCase{"Missing", "/media/usb/docs/GONE.TXT", "/media/usb/docs/GONE.TXT"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
