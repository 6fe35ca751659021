#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/FileSearch.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScratchFolder.h"

namespace {

struct TSearchCase {
  const char* Name;
  std::string Pattern;
  std::optional<std::string> Found;
};

std::ostream& operator<<(std::ostream& os, const TSearchCase& c) {
  return os << c.Name;
}

// A folder holding a[1]x, a1x, .hidden, zeta and a link to nothing.
class FindFirstFileTest : public testing::TestWithParam<TSearchCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"a[1]x", "a1x", ".hidden", "zeta"}) Dir.Write(name, "");
    ASSERT_EQ(::symlink("nowhere", (Dir / "dangling").c_str()), 0);
  }
  TScratchFolder Dir;
};

TEST_P(FindFirstFileTest, Finds) {
  EXPECT_EQ(FindFirstFile(Dir / GetParam().Pattern), GetParam().Found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFirstFileTest,
    testing::Values(TSearchCase{"Exact", "zeta", "zeta"},
                    TSearchCase{"DanglingLinkIsAnEntry", "dangling", "dangling"},
                    // Only * and ? are wildcards; brackets are plain characters.
                    TSearchCase{"BracketsLiteral", "a[1]*", "a[1]x"},
                    TSearchCase{"BracketsDoNotFormASet", "a[1]", std::nullopt},
                    // "." and ".." are never taken for entries.
                    TSearchCase{"DotStar", ".*", ".hidden"},
                    TSearchCase{"FirstInByteOrder", "*", ".hidden"},
                    TSearchCase{"NoMatch", "q*", std::nullopt},
                    TSearchCase{"EmptyLastComponent", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// An entry that exists in a folder whose names cannot be listed keeps the name given.
class TUnlistableFolder : public TDirectoryReader {
 public:
  bool EntryExists(const std::string& path) override { return path == "/locked/File.txt"; }
  std::vector<std::string> EntryNames(const std::string&) override { return {}; }
};

TEST(FindFirstFileFakeTest, UnlistableFolderKeepsGivenName) {
  TUnlistableFolder disk;
  TScopedOverride<SetDirectoryReader> onDisk(&disk);
  EXPECT_EQ(FindFirstFile("/locked/File.txt"), "File.txt");
  EXPECT_EQ(FindFirstFile("/locked/F*"), std::nullopt);
}

}  // namespace
