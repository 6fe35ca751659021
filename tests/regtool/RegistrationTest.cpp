// RegisterWithUpdateChecker called directly (to see its result) and through build/bin/tarnwell
// run as a user would (to see that it says nothing and always ends with 0), on the same registry
// states.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>

#include "platform/Encoding.h"
#include "regtool/Registration.h"
#include "tests/support/ScratchFolder.h"

// POSIX leaves this declaration to the program. RunTarnwell reads it to hand the test's own
// environment on to the child process.
extern char** environ;

namespace fs = std::filesystem;
using TTree = std::map<std::string, std::string>;

namespace {

// Both paths are relative to Root and end in a slash, which marks a folder in a TTree. Appending a
// value name gives the path of a file, such as kVendor + "Author".
const std::string kVendor = "Software/Tarnwell/" TARNWELL_VENDOR_KEY "/";
const std::string kProduct = kVendor + "vexmo/";

// Gives the file content for a string value: a type and size line, then the Shift-JIS text and a
// zero byte that the size includes. "Quillmoor" has 9 bytes, so its file starts with "REG_SZ 10".
// The size is taken after the conversion, because Japanese text has a different length in UTF-8.
std::string Sz(std::string_view utf8) {
  const std::string sjis = Utf8ToSjis(utf8);
  return "REG_SZ " + std::to_string(sjis.size() + 1) + "\n" + sjis + '\0';
}

// The four data bytes go lowest first: 1942 is 0x0796, which becomes 96 07 00 00.
std::string Dword(std::uint32_t value) {
  std::string data = "REG_DWORD 4\n";
  for (int shift = 0; shift < 32; shift += 8) data += static_cast<char>((value >> shift) & 0xFF);
  return data;
}

// The vendor key needs an entry of its own besides its three values, because FolderTree lists
// folders too and the trees are compared whole.
void AddVendorValues(TTree& tree) {
  tree[kVendor] = "";
  tree[kVendor + "Author"] = Sz(TARNWELL_AUTHOR);
  tree[kVendor + "DisplayHost"] = Sz(TARNWELL_DISPLAY_HOST);
  tree[kVendor + "InfoURL"] = Sz(TARNWELL_INFO_URL);
}

// Sets the two product values and leaves other entries of the tree alone, so an additional value
// under the product key stays expected. Its signature lets it serve directly as a scenario's
// Change.
void AddProductValues(TTree& tree) {
  tree[kProduct] = "";
  tree[kProduct + "DistinctName"] = Sz("Quillmoor");
  tree[kProduct + "Build"] = Dword(1942);
}

// A fresh HOME and XDG_CONFIG_HOME for each test, and the registry folder inside them.
class TRegistrationFixture {
 protected:
  // Members are initialised in the order of their declaration, so Scratch has to stay first: the
  // three paths below are built from it, and Root from Config.
  TScratchFolder Scratch;
  const fs::path Config = Scratch.Path() / "config";
  const fs::path Home = Scratch.Path() / "home";
  const fs::path Root = Config / "registry" / "HKEY_CURRENT_USER";

  // Turns a tree into folders and files below Root. A name with a final slash makes a folder and
  // any other name a file. An empty tree creates nothing, so Root itself may be missing when a
  // test starts.
  void Put(const TTree& entries) {
    for (const auto& [name, content] : entries) {
      if (name.ends_with('/'))
        fs::create_directories(Root / name);
      else
        WriteFileBytes(Root / name, content);
    }
  }

  // Status is the raw value from waitpid, not an exit code. It stays -1 when the program could not
  // be started, which WIFEXITED does not take for a normal exit.
  struct TRun {
    int Status = -1;
    std::string Output;
  };

  // Runs build/bin/tarnwell with `arguments` and this test's HOME and XDG_CONFIG_HOME.
  TRun RunTarnwell(std::vector<std::string> arguments = {}) {
    // The two test values come first, and the loop below leaves out the inherited ones of the same
    // name. With a name listed twice, it would be up to the child which value it sees.
    std::vector<std::string> environment = {"HOME=" + Home.string(),
                                            "XDG_CONFIG_HOME=" + Config.string()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view entry = *variable;
      if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME="))
        environment.emplace_back(entry);
    }
    // By convention the first argument is the program's own name, so the caller's arguments move
    // up by one.
    arguments.insert(arguments.begin(), TARNWELL_BINARY);
    const fs::path output = Scratch.Path() / "output";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they were added: standard output goes to the
    // file first, then standard error is made a copy of it. Both streams therefore end up in
    // Output, and the other order would leave errors out.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The pointers refer to the characters inside these vectors' strings, so both vectors must
    // stay unchanged until posix_spawn has returned.
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = 0;
    TRun run;
    // The output is read only after waitpid has seen the child end, so it is complete. If either
    // call fails, Output stays empty.
    if (posix_spawn(&pid, TARNWELL_BINARY, &actions, nullptr, argv.data(), envp.data()) == 0 &&
        waitpid(pid, &run.Status, 0) == pid)
      run.Output = ReadFileBytes(output);
    posix_spawn_file_actions_destroy(&actions);
    fs::remove(output);
    return run;
  }

 private:
  // Both lists need a null pointer at the end, as they are passed without a length. The strings
  // come by non-const reference because argv takes char*.
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }
};

enum class TWay { Call, Program };

// One registry state and its outcome. Before is put on disk, Change turns the tree read back from
// there into the expected one, and Result is what the direct call returns. The program's exit code
// does not depend on Result.
struct TScenario {
  const char* Name;
  TTree Before;
  // Folder to lock before the run (relative to the registry root), or empty.
  std::string Locked;
  bool Result;
  std::function<void(TTree&)> Change;
};

// GoogleTest finds this function through the parameter's type and uses it to print the scenario by
// name.
void PrintTo(const TScenario& scenario, std::ostream* out) {
  *out << scenario.Name;
}

// Nothing is written unless "Software/Tarnwell" exists. The vendor's values are added only
// together with a new vendor key, while the product's name and build are set on each successful
// registration. The table uses kVendor and kProduct while it is initialised, so they must stay
// defined above it.
const TScenario kScenarios[] = {
    {"NoRegistry", {}, "", true, [](TTree&) {}},
    {"NoUpdateChecker",
     {{"Software/Other/", ""}, {"Software/Other/Value", Dword(1)}},
     "",
     true,
     [](TTree&) {}},
    {"FirstRun",
     {{"Software/Tarnwell/", ""}},
     "",
     true,
     [](TTree& tree) {
       AddVendorValues(tree);
       AddProductValues(tree);
     }},
    {"EditedVendorValuesAndOlderBuild",
     {{kVendor + "Author", Sz("編集した名前")},
      {kVendor + "DisplayHost", Sz("mirror.example.net")},
      {kVendor + "InfoURL", Sz("http://mirror.example.net/vexmo.txt")},
      {kProduct + "DistinctName", Sz("Old name")},
      {kProduct + "Build", Dword(1900)},
      {kProduct + "Other", Sz("kept")}},
     "",
     true,
     AddProductValues},
    {"EmptyVendorKeyIsNotCompleted", {{kVendor, ""}}, "", true, AddProductValues},
    {"UnwritableUpdateCheckerKey",
     {{"Software/Tarnwell/", ""}},
     "Software/Tarnwell",
     true,
     [](TTree&) {}},
    {"UnwritableVendorKey", {{kVendor + "Author", Sz("Somebody")}}, kVendor, false, [](TTree&) {}},
    {"UnwritableProductKey",
     {{kProduct + "DistinctName", Sz("Old name")}},
     kProduct,
     false,
     [](TTree&) {}},
    {"FileInPlaceOfVendorKey",
     {{"Software/Tarnwell/" TARNWELL_VENDOR_KEY, "a file"}},
     "",
     false,
     [](TTree&) {}},
    {"FileInPlaceOfProductKey",
     {{kVendor, ""}, {kVendor + "vexmo", "a file"}},
     "",
     false,
     [](TTree&) {}},
    // The name is written before the build fails; it stays.
    {"BuildCannotBeWritten",
     {{kVendor, ""}, {kProduct + "Build/", ""}},
     "",
     false,
     [](TTree& tree) { tree[kProduct + "DistinctName"] = Sz("Quillmoor"); }},
};

class TRegistrationTest : public TRegistrationFixture,
                          public ::testing::TestWithParam<std::tuple<TScenario, TWay>> {};

TEST_P(TRegistrationTest, WritesWhatTheStateCallsFor) {
  const auto& [scenario, way] = GetParam();
  // The files are written before the lock, since some of them lie in the folder to be locked. An
  // empty Locked must be skipped, because Root / "" would name the registry root itself.
  Put(scenario.Before);
  if (!scenario.Locked.empty() && !Scratch.MakeUnwritable(Root / scenario.Locked))
    GTEST_SKIP() << "cannot make a folder unwritable here";
  // Read from disk instead of copied from Before, so that parent folders that no entry names are
  // expected too.
  TTree expected = FolderTree(Root);
  scenario.Change(expected);

  // The direct call runs in this process and needs the variables set here. RunTarnwell passes them
  // to the child itself.
  if (way == TWay::Call) {
    Scratch.SetEnv("HOME", Home.string());
    Scratch.SetEnv("XDG_CONFIG_HOME", Config.string());
    EXPECT_EQ(RegisterWithUpdateChecker("vexmo", 1942, "Quillmoor"), scenario.Result);
  } else {
    // A failed registration looks the same as a successful one from outside, so Result plays no
    // part here. Only the tree below shows the difference.
    const TRun run = RunTarnwell();
    ASSERT_TRUE(WIFEXITED(run.Status)) << "status " << run.Status;
    EXPECT_EQ(WEXITSTATUS(run.Status), 0);
    EXPECT_EQ(run.Output, "");
  }
  EXPECT_EQ(FolderTree(Root), expected);
  EXPECT_FALSE(fs::exists(Home)) << "nothing goes to the home folder";
}

INSTANTIATE_TEST_SUITE_P(States, TRegistrationTest,
                         ::testing::Combine(::testing::ValuesIn(kScenarios),
                                            ::testing::Values(TWay::Call, TWay::Program)),
                         [](const auto& info) {
                           // Gives names such as "FirstRun_Program". They have to be unique within
                           // the suite.
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) == TWay::Call ? "_Call" : "_Program");
                         });

class TTarnwellTest : public TRegistrationFixture, public ::testing::Test {};

TEST_F(TTarnwellTest, SecondRunKeepsEditedVendorValuesAndIgnoresArguments) {
  Put({{"Software/Tarnwell/", ""}});
  TTree expected = FolderTree(Root);
  AddVendorValues(expected);
  AddProductValues(expected);
  ASSERT_EQ(RunTarnwell().Status, 0);
  ASSERT_EQ(FolderTree(Root), expected);

  // One vendor value and both product values are edited, but only the vendor edit goes into
  // expected: the second run must put "Quillmoor" and 1942 back.
  const TTree edits = {{kVendor + "Author", Sz("Someone else")},
                       {kProduct + "DistinctName", Sz("Renamed")},
                       {kProduct + "Build", Dword(1)}};
  Put(edits);
  expected[kVendor + "Author"] = Sz("Someone else");

  const TRun run = RunTarnwell({"--help", "/nonexistent/file.txt"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(FolderTree(Root), expected);
}

// An invalid product key name fails after the vendor key was written; what was written stays.
TEST_F(TTarnwellTest, FailureKeepsWhatWasWrittenBefore) {
  Put({{"Software/Tarnwell/", ""}});
  Scratch.SetEnv("HOME", Home.string());
  Scratch.SetEnv("XDG_CONFIG_HOME", Config.string());
  TTree expected = FolderTree(Root);
  AddVendorValues(expected);

  // The first pass creates the vendor key and the second one finds it there. The same tree is
  // expected after both.
  for (const char* productKey : {"../vexmo", ""}) {
    SCOPED_TRACE(productKey);
    EXPECT_FALSE(RegisterWithUpdateChecker(productKey, 1942, "Quillmoor"));
    EXPECT_EQ(FolderTree(Root), expected);
  }
}

// tarnwell killed while it writes the vendor's first value: no vendor key without its values is
// left, and the next run registers completely and removes what the killed one left.
TEST_F(TTarnwellTest, KilledFirstRunLeavesNoHalfKeyAndTheNextRunCompletes) {
  Put({{"Software/Tarnwell/", ""}});
  TTree expected = FolderTree(Root);
  // The call is made in a forked child, so the signal and the file size limit do not touch the
  // test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("HOME", Home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    // The kernel kills the writer when its first value file passes the limit.
    signal(SIGXFSZ, SIG_DFL);
    // Four bytes are too few for any value, as "REG_SZ " alone has seven. Only the soft limit is
    // lowered.
    const rlimit limit = {4, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    RegisterWithUpdateChecker("vexmo", 1942, "Quillmoor");
    // Reached only if the limit did not kill the child. _exit skips destructors, so the child does
    // not clean up the scratch folder its parent still uses, and the parent then sees a normal
    // exit and fails the check for SIGXFSZ.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_FALSE(fs::exists(Root / kVendor));
  EXPECT_NE(FolderTree(Root), expected) << "the killed run left its work in progress";

  // The comparison after this run covers the whole tree, so anything the killed child left behind
  // would show as an extra entry.
  ASSERT_EQ(RunTarnwell().Status, 0);
  AddVendorValues(expected);
  AddProductValues(expected);
  EXPECT_EQ(FolderTree(Root), expected);
}

}  // namespace
