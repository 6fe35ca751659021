/*
 * Runs TRegistry against real folders in a scratch directory, where a key is a folder and a value
 * is a file holding a type, a length and the data. A test opens or creates a key, writes through
 * it, then compares the complete folder listing with the expected one, so a stray file fails it
 * just as a wrong byte does. The registry finds its root through environment variables, so these
 * are set before a registry is used. Writes go to the key opened last, and they throw when none is
 * open.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/Registry.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace std::literals;

namespace {

// The environment is redirected in the constructor, before a test body can create a registry, so
// the tests stay out of the user's own configuration. With XDG_CONFIG_HOME at the scratch folder
// itself, keys land below Root.
class TRegistryTest : public ::testing::Test {
 protected:
  TRegistryTest() {
    Scratch.SetEnv("XDG_CONFIG_HOME", Scratch.Path().string());
    Scratch.SetEnv("HOME", Scratch / "home");
  }

  TScratchFolder Scratch;
  // Must stay declared after Scratch, since members are initialised in declaration order and this
  // one reads Scratch's path. It is only a path: no folder exists there until a test makes one.
  const fs::path Root = Scratch.Path() / "registry" / "HKEY_CURRENT_USER";
};

TEST_F(TRegistryTest, RootFolderFollowsTheEnvironment) {
  const fs::path base = Scratch.Path() / "config";
  const fs::path homeConfig = Scratch.Path() / "home" / ".config";
  // An empty, unset or relative XDG_CONFIG_HOME falls back to .config under HOME, so the last
  // three cases expect home/.config/registry/HKEY_CURRENT_USER.
  const struct {
    std::optional<std::string> Config;
    fs::path Base;
  } cases[] = {
      {base.string(), base},
      {""s, homeConfig},
      {std::nullopt, homeConfig},
      {"relative/config"s, homeConfig},  // not absolute: ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Config.value_or("(unset)"));
    Scratch.SetEnv("XDG_CONFIG_HOME", c.Config);
    const fs::path expected = c.Base / "registry" / "HKEY_CURRENT_USER";
    EXPECT_EQ(CurrentUserRegistryFolder(), expected);
    // Made anew after the variable is set, so the result does not depend on when a registry looks
    // up its root.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Tarnwell", true));
    EXPECT_TRUE(fs::is_directory(expected / "Software" / "Tarnwell"));
  }
}

TEST_F(TRegistryTest, OpensExistingKeysAndCreatesOnlyWhenAsked) {
  TRegistry registry;
  EXPECT_FALSE(registry.KeyExists("\\Software\\Tarnwell"));
  EXPECT_FALSE(registry.OpenKey("\\Software\\Tarnwell", false));
  // Asking for a key or failing to open one creates nothing, not even the root's own folders.
  EXPECT_TRUE(FolderTree(Scratch.Path()).empty());

  ASSERT_TRUE(registry.OpenKey("\\Software\\Tarnwell", true));
  EXPECT_TRUE(fs::is_directory(Root / "Software" / "Tarnwell"));
  // The leading backslash is optional, the parent key came into being with its child, and both a
  // lone backslash and the empty string name the root.
  for (const char* key : {"\\Software\\Tarnwell", "Software\\Tarnwell", "\\Software", "\\", ""})
    EXPECT_TRUE(registry.KeyExists(key)) << key;
  EXPECT_FALSE(registry.KeyExists("\\Software\\Other"));

  // A second object finds the key, so the state lives on disk and not in the first registry.
  TRegistry again;
  EXPECT_TRUE(again.OpenKey("Software\\Tarnwell", false));
}

TEST_F(TRegistryTest, FileWhereAKeyShouldBeIsNoKey) {
  WriteFileBytes(Root / "Software", "not a key");
  TRegistry registry;
  EXPECT_FALSE(registry.KeyExists("\\Software"));
  EXPECT_FALSE(registry.OpenKey("\\Software", false));
  // Even with creation allowed, a file in the parent's place makes the open return false instead
  // of throwing, and the file is kept.
  EXPECT_FALSE(registry.OpenKey("\\Software\\Tarnwell", true));
  EXPECT_EQ(ReadFileBytes(Root / "Software"), "not a key");
}

TEST_F(TRegistryTest, ValueFilesHoldTypeLengthAndData) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Key", true));
  registry.WriteString("DistinctName", "Quillmoor");
  registry.WriteString("Author", "印刷");
  registry.WriteString("Empty", "");
  registry.WriteInteger("Build", 1942);
  registry.WriteInteger("Order", 0x12345678);
  registry.WriteInteger("Negative", -2);

  // The length counts data bytes, including a string's closing zero: "Quillmoor" is 9 + 1 = 10.
  // Integers take four bytes, lowest first: 1942 is 0x0796, stored as 96 07 00 00. The s suffix is
  // needed because a plain literal would be cut at its first zero byte.
  const std::map<std::string, std::string> expected = {
      {"DistinctName", "REG_SZ 10\nQuillmoor\0"s},
      {"Author", "REG_SZ 5\n\x88\xF3\x8D\xFC\0"s},  // Shift_JIS
      {"Empty", "REG_SZ 1\n\0"s},
      {"Build", "REG_DWORD 4\n\x96\x07\0\0"s},
      {"Order", "REG_DWORD 4\n\x78\x56\x34\x12"s},
      {"Negative", "REG_DWORD 4\n\xFE\xFF\xFF\xFF"s},
  };
  // Exactly these files: no temporary file is left behind.
  EXPECT_EQ(FolderTree(Root / "Software" / "Key"), expected);
}

TEST_F(TRegistryTest, WritingAgainReplacesTheWholeValue) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Key", true));
  registry.WriteString("Name", "a rather long first value");
  // Shorter than the first value, so overwriting in place without truncating would leave a visible
  // tail.
  registry.WriteString("Name", "short");
  EXPECT_EQ(FolderTree(Root / "Key"),
            (std::map<std::string, std::string>{{"Name", "REG_SZ 6\nshort\0"s}}));
  registry.WriteInteger("Name", 7);
  EXPECT_EQ(FolderTree(Root / "Key"),
            (std::map<std::string, std::string>{{"Name", "REG_DWORD 4\n\x07\0\0\0"s}}));
}

// Each way of failing leaves the key's folder exactly as it was: the old value whole, no
// temporary file.
TEST_F(TRegistryTest, FailedWriteLeavesTheKeyAsItWas) {
  // Break makes the next write fail and Repair undoes whatever would disturb later cases. Name
  // also serves as the key's name, so each case works in its own folder.
  const struct {
    const char* Name;
    std::function<void(TScratchFolder&, const fs::path& key)> Break;
    std::function<void()> Repair;
  } cases[] = {
      {"file size limit",
       [](TScratchFolder&, const fs::path&) {
         // By default this signal ends the process; once ignored, the oversized write returns an
         // error instead.
         std::signal(SIGXFSZ, SIG_IGN);
         // Only the soft limit drops to 64 bytes. The hard limit stays unlimited so that Repair
         // can raise the soft one again.
         const rlimit limit = {64, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       [] {
         const rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &limit);
         std::signal(SIGXFSZ, SIG_DFL);
       }},
      {"a subkey of the value's name",
       [](TScratchFolder&, const fs::path& key) {
         // A file cannot take the place of a folder with the same name, so the new value has
         // nowhere to go.
         fs::remove(key / "Value");
         fs::create_directory(key / "Value");
       },
       [] {}},
      // Last, as it skips the test where folders cannot be locked.
      {"key folder locked after opening",
       [](TScratchFolder& scratch, const fs::path& key) {
         if (!scratch.MakeUnwritable(key)) GTEST_SKIP() << "cannot make a folder unwritable here";
       },
       [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path key = Root / c.Name;
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(c.Name, true));
    registry.WriteString("Other", "old");
    registry.WriteString("Value", "old");
    c.Break(Scratch, key);
    // GTEST_SKIP inside Break returns from the lambda only, so the test itself has to stop here.
    if (IsSkipped()) return;
    // Taken after Break, so the state to preserve includes what Break changed, such as the folder
    // now named Value.
    const auto before = FolderTree(key);

    ExpectThrowWithMessage<ERegistryException>(
        [&] { registry.WriteString("Value", std::string(1000, 'x')); },
        testing::HasSubstr("\"Value\""));
    // Comes before the comparison and the next case, because the file size limit applies to the
    // whole process.
    c.Repair();
    EXPECT_EQ(FolderTree(key), before);
  }
}

// The pid of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  // _exit skips exit handlers and buffered output inherited from the parent, which would otherwise
  // run or print twice.
  if (child == 0) _exit(0);
  // Until it is reaped, an ended child keeps its pid and would still look like an existing
  // process.
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(TRegistryTest, WriteRemovesTheLeftoversOfEndedWritersOnly) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Key", true));
  const std::string ended = ".tmp-" + std::to_string(EndedProcess());
  const std::string running = ".tmp-" + std::to_string(getpid());
  WriteFileBytes(Root / "Key" / (ended + "-abcdef"), "half");
  // A leftover can also be a folder with contents, so removal has to be recursive.
  fs::create_directories(Root / "Key" / (ended + "-folder") / "sub");
  WriteFileBytes(Root / "Key" / (running + "-ghijkl"), "in progress");
  WriteFileBytes(Root / "Key" / ".tmp-notapid", "not ours");
  // The leftovers were planted after the key was opened, so it is this write that clears them. It
  // spares the file carrying this process's pid and the one whose name holds no pid.
  registry.WriteInteger("Name", 7);
  EXPECT_EQ(FolderTree(Root / "Key"),
            (std::map<std::string, std::string>{{running + "-ghijkl", "in progress"},
                                                {".tmp-notapid", "not ours"},
                                                {"Name", "REG_DWORD 4\n\x07\0\0\0"s}}));
}

TEST_F(TRegistryTest, KeyCreatedWholeAppearsWithItsValues) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Parent", true));
  // With no key open, the writes in the callback below can only succeed if CreateKeyWhole directs
  // them to the new key.
  registry.CloseKey();
  // Starts as true so that a callback that never runs fails the check below.
  bool sawKey = true;
  ASSERT_TRUE(registry.CreateKeyWhole("Parent\\New", [&] {
    sawKey = registry.KeyExists("Parent\\New");
    registry.WriteInteger("A", 1);
    registry.WriteInteger("B", 2);
  }));
  EXPECT_FALSE(sawKey) << "the key was visible before its values were written";
  registry.WriteInteger("C", 3);  // the new key is the open one
  EXPECT_EQ(FolderTree(Root / "Parent"),
            (std::map<std::string, std::string>{{"New/", ""},
                                                {"New/A", "REG_DWORD 4\n\x01\0\0\0"s},
                                                {"New/B", "REG_DWORD 4\n\x02\0\0\0"s},
                                                {"New/C", "REG_DWORD 4\n\x03\0\0\0"s}}));
}

TEST_F(TRegistryTest, KeyCreatedWholeLeavesNothingWhenItFailsAndKeepsAKeyThatAppeared) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Parent", true));
  registry.CloseKey();
  EXPECT_THROW(registry.CreateKeyWhole("Parent\\New",
                                       [&] {
                                         registry.WriteInteger("A", 1);
                                         // The refused name throws after A has been written, so
                                         // the half-built key has something to clean up.
                                         registry.WriteInteger("../x", 1);
                                       }),
               ERegistryException);
  EXPECT_TRUE(FolderTree(Root / "Parent").empty());

  // Another writer finishes the key while this one builds it: its key stays as it made it.
  EXPECT_TRUE(registry.CreateKeyWhole("Parent\\New", [&] {
    fs::create_directories(Root / "Parent/New");
    WriteFileBytes(Root / "Parent/New/Theirs", "x");
    registry.WriteInteger("Mine", 1);
  }));
  // The call returned true although Mine is nowhere: a key finished by another writer counts as
  // success, and this one's build is discarded.
  EXPECT_EQ(FolderTree(Root / "Parent"),
            (std::map<std::string, std::string>{{"New/", ""}, {"New/Theirs", "x"}}));

  WriteFileBytes(Root / "Parent/File", "a file");
  // A file in the key's place gives false, not an exception, and the build leaves no trace beside
  // it.
  EXPECT_FALSE(registry.CreateKeyWhole("Parent\\File", [&] { registry.WriteInteger("A", 1); }));
  EXPECT_EQ(
      FolderTree(Root / "Parent"),
      (std::map<std::string, std::string>{{"File", "a file"}, {"New/", ""}, {"New/Theirs", "x"}}));

  // The other writer's key is still empty when this one's is put in place: it is not replaced.
  EXPECT_TRUE(registry.CreateKeyWhole("Parent\\Empty", [&] {
    registry.WriteInteger("Mine", 1);
    // The empty folder is the delicate case: a POSIX rename may put one folder over another that
    // is empty, which would make Mine appear here.
    fs::create_directory(Root / "Parent/Empty");
  }));
  EXPECT_EQ(FolderTree(Root / "Parent"),
            (std::map<std::string, std::string>{
                {"Empty/", ""}, {"File", "a file"}, {"New/", ""}, {"New/Theirs", "x"}}));
}

TEST_F(TRegistryTest, UnwritableKeyRefusesFullAccess) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Locked", true));
  registry.WriteString("Value", "kept");
  registry.CloseKey();
  if (!Scratch.MakeUnwritable(Root / "Software" / "Locked"))
    GTEST_SKIP() << "cannot make a folder unwritable here";

  ASSERT_TRUE(registry.OpenKey("\\Software", false));
  EXPECT_TRUE(registry.KeyExists("\\Software\\Locked"));
  // Opening demands write access even when nothing is to be created, while KeyExists above does
  // not.
  EXPECT_FALSE(registry.OpenKey("\\Software\\Locked", false));
  EXPECT_FALSE(registry.OpenKey("\\Software\\Locked", true));
  EXPECT_FALSE(registry.OpenKey("\\Software\\Locked\\Sub", true));
  EXPECT_FALSE(fs::exists(Root / "Software" / "Locked" / "Sub"));

  // A refused open leaves the key opened before it open.
  registry.WriteInteger("Written", 1);
  // The value landed in Software, opened before the three refusals.
  EXPECT_TRUE(fs::exists(Root / "Software" / "Written"));
  EXPECT_EQ(ReadFileBytes(Root / "Software" / "Locked" / "Value"), "REG_SZ 5\nkept\0"s);
}

TEST_F(TRegistryTest, NamesThatCouldLeaveTheirFolderAreRefused) {
  TRegistry registry;
  // Empty parts count as bad names too, whether from a doubled or a trailing backslash. The sv
  // suffix keeps the zero byte; without it the last entry would be the valid name "Key".
  const std::string_view keys[] = {
      "\\Software\\..",     "\\..\\Outside",  "..",   ".",
      "\\Software\\.\\Key", "\\Software/Key", "/etc", "\\a\\\\b",
      "\\Software\\",       "Key\0Hidden"sv,
  };
  for (std::string_view key : keys) {
    SCOPED_TRACE(std::string(key));
    EXPECT_THROW(registry.OpenKey(key, true), ERegistryException);
    EXPECT_THROW(registry.KeyExists(key), ERegistryException);
  }
  // Names are checked before any folder is made: "\\Software\\.." did not even leave Software
  // behind.
  EXPECT_TRUE(FolderTree(Scratch.Path()).empty());

  // A key has to be open here, or the writes below would throw for lack of one and prove nothing
  // about the names.
  ASSERT_TRUE(registry.OpenKey("\\Software\\Key", true));
  const auto before = FolderTree(Scratch.Path());
  const std::string_view values[] = {"", ".", "..", "../Outside", "a/b", "Value\0Hidden"sv};
  for (std::string_view name : values) {
    SCOPED_TRACE(std::string(name));
    EXPECT_THROW(registry.WriteString(name, "x"), ERegistryException);
    EXPECT_THROW(registry.WriteInteger(name, 1), ERegistryException);
  }
  EXPECT_EQ(FolderTree(Scratch.Path()), before);
}

TEST_F(TRegistryTest, WritesNeedAnOpenKey) {
  TRegistry registry;
  EXPECT_THROW(registry.WriteString("Value", "x"), ERegistryException);
  ASSERT_TRUE(registry.OpenKey("\\Key", true));
  registry.CloseKey();
  EXPECT_THROW(registry.WriteInteger("Value", 1), ERegistryException);
  EXPECT_EQ(FolderTree(Root), (std::map<std::string, std::string>{{"Key/", ""}}));
}

}  // namespace
