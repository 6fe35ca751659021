/*
 * Checks how folder lookups turn environment variables into paths, by setting variables and
 * comparing the results with expected ones. One test runs tables of values through the home and
 * search-list variables, the other takes HOME away and expects the folder of the user database.
 * Both change variables between calls in one process, so they pass only if the lookups follow the
 * current environment.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/XdgFolders.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

using TFolders = std::vector<fs::path>;

// One rule for every variable: what is not an absolute path counts as unset.
TEST(XdgFoldersTest, RelativeValuesAreIgnoredInEveryVariable) {
  TScopedEnv env;
  env.Set("HOME", "/home/u");
  const struct {
    const char* Value;  // nullptr: unset
    fs::path Config, Data, Cache;
  } homes[] = {
      {"/cfg", "/cfg", "/cfg", "/cfg"},
      {nullptr, "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
      {"", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
      {"relative/folder", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
      {"~/folder", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
  };
  for (const auto& c : homes) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    // A null Value must become nullopt first, as building a std::string from a null pointer is
    // undefined.
    env.Set("XDG_CONFIG_HOME", c.Value ? std::optional<std::string>(c.Value) : std::nullopt);
    env.Set("XDG_DATA_HOME", c.Value ? std::optional<std::string>(c.Value) : std::nullopt);
    env.Set("XDG_CACHE_HOME", c.Value ? std::optional<std::string>(c.Value) : std::nullopt);
    EXPECT_EQ(XdgConfigHome(), c.Config);
    EXPECT_EQ(XdgDataHome(), c.Data);
    EXPECT_EQ(XdgCacheHome(), c.Cache);
  }

  const TFolders configDefault = {"/etc/xdg"};
  const TFolders dataDefault = {"/usr/local/share", "/usr/share"};
  const struct {
    const char* Value;
    TFolders Config, Data;  // empty: the default
  } lists[] = {
      {"/a:/b", {"/a", "/b"}, {"/a", "/b"}},
      {"rel:/a::b/c:/b", {"/a", "/b"}, {"/a", "/b"}},
      {nullptr, {}, {}},
      {"", {}, {}},
      {"rel:other", {}, {}},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    env.Set("XDG_CONFIG_DIRS", c.Value ? std::optional<std::string>(c.Value) : std::nullopt);
    env.Set("XDG_DATA_DIRS", c.Value ? std::optional<std::string>(c.Value) : std::nullopt);
    // Entries are judged singly and keep their order: "rel:/a::b/c:/b" drops "rel", the empty
    // piece and "b/c", leaving /a and /b. "rel:other" leaves nothing, so the whole default list is
    // expected.
    EXPECT_EQ(XdgConfigDirs(), c.Config.empty() ? configDefault : c.Config);
    EXPECT_EQ(XdgDataDirs(), c.Data.empty() ? dataDefault : c.Data);
  }
}

TEST(XdgFoldersTest, WithoutHomeTheUsersEntryGivesTheFolder) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  ASSERT_NE(user->pw_dir, nullptr);
  // Copied at once, since getpwuid returns static storage that a later call may overwrite.
  const fs::path entry = user->pw_dir;
  TScopedEnv env;
  // An absolute value inherited from the test run would otherwise decide XdgConfigHome below.
  env.Set("XDG_CONFIG_HOME", std::nullopt);
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    env.Set("HOME", value);
    EXPECT_EQ(HomeFolder(), entry);
    EXPECT_EQ(XdgConfigHome(), entry / ".config");
  }
}

}  // namespace
