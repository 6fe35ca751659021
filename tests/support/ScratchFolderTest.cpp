// A scratch folder leaves nothing behind: its folder goes, and every variable it set or unset has
// the value from before the first change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScratchFolderTest, TheFolderGoesAndTheEnvironmentIsAsBefore) {
  TScopedEnv outside;
  outside.Set("QUILLMOOR_SET", "before");
  outside.Set("QUILLMOOR_UNSET", std::nullopt);
  std::filesystem::path folder;
  {
    TScratchFolder scratch;
    folder = scratch.Path();
    scratch.Write("sub/file", "x");
    scratch.SetEnv("QUILLMOOR_SET", scratch / "first");
    scratch.SetEnv("QUILLMOOR_SET", "second");
    scratch.SetEnv("QUILLMOOR_UNSET", "now set");
    scratch.SetEnv("QUILLMOOR_UNSET", std::nullopt);
    scratch.SetEnv("QUILLMOOR_UNSET", "set again");
    EXPECT_EQ(Env("QUILLMOOR_SET"), "second");
    EXPECT_EQ(Env("QUILLMOOR_UNSET"), "set again");
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "sub/file"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(Env("QUILLMOOR_SET"), "before");
  EXPECT_EQ(Env("QUILLMOOR_UNSET"), std::nullopt);
}

}  // namespace
