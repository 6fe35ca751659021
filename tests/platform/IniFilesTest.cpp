/*
 * Tests TIniFile by putting bytes into a scratch folder, reading or writing keys through the
 * class, and comparing the values, bytes, inode, mode or folder entries that result. Reads run
 * through tables of cases in which a missing or malformed value must give the caller's default.
 * Writes must keep the other lines as they stand and swap in a complete new file, so that a
 * failure, a crash or a second process does not cost existing settings. The crash and two-process
 * tests fork real children and wait for them before they look at the file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/IniFiles.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture object for each test, so no test sees another's files. Path is just a
// name here: a test that needs the file to exist writes it first.
class IniFileTest : public ::testing::Test {
 protected:
  // Has to stay above Path: members are initialised in order of declaration, and Path's
  // initialiser calls Temp.Path().
  TScratchFolder Temp;
  std::string Path = (Temp.Path() / "vexmo.ini").string();

  // Names come in whatever order the file system gives, so a test that expects several must sort
  // them. Comparing the result with the settings file's name alone proves that no temporary file
  // was left behind.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Temp.Path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

struct ReadCase {
  const char* Name;
  std::string Content;
  const char* Section;
  const char* Key;
  std::string Expected;
};

// A text that none of the case files contain, so a key that was not found can be told from one
// whose value is empty.
const std::string kDefault = "<default>";

class IniReadStringTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadStringTest, FindsTheValue) {
  const ReadCase& c = GetParam();
  WriteFileBytes(Path, c.Content);
  EXPECT_EQ(TIniFile(Path).ReadString(c.Section, c.Key, kDefault), c.Expected);
}

// A found key with nothing after the equals sign gives "", not the default, while a key in another
// section, before the first section or behind a semicolon counts as missing. ShiftJisValue and
// ValueKeepsInnerBlanksAndEquals hold the same font name in two encodings; both must come back as
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadStringTest,
    ::testing::Values(
        ReadCase{"AnyOrder", "[Font]\nName=x\n[Option]\nOffset=3\nTabSpace=5\n", "Option",
                 "TabSpace", "5"},
        ReadCase{"LetterCaseIgnored", "[oPTION]\ntabspace=6\n", "Option", "TabSpace", "6"},
        ReadCase{"BlanksAroundNamesAndValue", "  [ Option ]  \n  TabSpace  =  7 \t\n", "Option",
                 "TabSpace", "7"},
        ReadCase{"EmptyValueIsNotMissing", "[Option]\nTabSpace=\n", "Option", "TabSpace", ""},
        ReadCase{"ValueKeepsInnerBlanksAndEquals", "[Font]\nName=ＭＳ 明朝=x\n", "Font", "Name",
                 "ＭＳ 明朝=x"},
        ReadCase{"KeyOfAnotherSection", "[Font]\nTabSpace=8\n[Option]\nOffset=1\n", "Option",
                 "TabSpace", kDefault},
        ReadCase{"KeyBeforeAnySection", "TabSpace=8\n[Option]\n", "Option", "TabSpace", kDefault},
        ReadCase{"CommentIsNoKey", "[Option]\n;TabSpace=9\n", "Option", "TabSpace", kDefault},
        ReadCase{"FirstOfTwoKeys", "[Option]\nTabSpace=1\nTabSpace=2\n", "Option", "TabSpace", "1"},
        ReadCase{"CrLfLines", "[Option]\r\nTabSpace=10\r\n[Font]\r\nName=a b\r\n", "Font", "Name",
                 "a b"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Option]\nTabSpace=11\n", "Option", "TabSpace",
                 "11"},
        ReadCase{"LastLineWithoutLineEnd", "[Option]\nTabSpace=12", "Option", "TabSpace", "12"},
        ReadCase{"ShiftJisValue", "[Font]\nName=\x82\x6C\x82\x72 \x96\xBE\x92\xA9\r\n", "Font",
                 "Name", "ＭＳ 明朝"},
        ReadCase{"Utf8ValueKept", "[Font]\nName=ＭＳ Ｐゴシック\n", "Font", "Name",
                 "ＭＳ Ｐゴシック"}),
    [](const auto& info) { return info.param.Name; });

TEST_F(IniFileTest, MissingFileGivesTheDefaults) {
  const TIniFile ini((Temp.Path() / "none.ini").string());
  EXPECT_EQ(ini.ReadString("Font", "Name", "x"), "x");
  EXPECT_EQ(ini.ReadInteger("Option", "TabSpace", 4), 4);
  EXPECT_TRUE(ini.ReadBool("Option", "PrintHeader", true));
  // Reading must not create the file: a file made by a read would hide the difference between no
  // settings and empty ones.
  EXPECT_FALSE(std::filesystem::exists((Temp.Path() / "none.ini").string()));
}

TEST_F(IniFileTest, StringReadIsCutTo2047BytesAtACharacterBoundary) {
  WriteFileBytes(
      Path, "[S]\nlong=" + std::string(3000, 'a') + "\nwide=" + std::string(2046, 'a') + "あい\n");
  const TIniFile ini(Path);
  EXPECT_EQ(ini.ReadString("S", "long", ""), std::string(2047, 'a'));
  // The value is 2046 letters and two characters of 3 bytes. One byte of the 2047 is left after
  // the letters, too little for あ, so the cut falls back to 2046 instead of splitting it.
  EXPECT_EQ(ini.ReadString("S", "wide", ""), std::string(2046, 'a'));
}

struct IntegerCase {
  const char* Name;
  const char* Value;
  int Expected;
};

class IniReadIntegerTest : public IniFileTest, public ::testing::WithParamInterface<IntegerCase> {};

// The default is 4, and no case with a well-formed number expects 4, so a fallback cannot pass for
// a parsed value.
TEST_P(IniReadIntegerTest, ParsesOrGivesTheDefault) {
  WriteFileBytes(Path, std::string("[Option]\nTabSpace=") + GetParam().Value + "\n");
  EXPECT_EQ(TIniFile(Path).ReadInteger("Option", "TabSpace", 4), GetParam().Expected)
      << GetParam().Value;
}

// Decimal input must fit an int: 2147483648 is one more than the largest and gives the default.
// Hex may fill 32 bits and is taken as a bit pattern, so 0xFFFFFFFF is -1, while 0x100000000 needs
// a 33rd bit and is refused. A leading zero does not mean octal: 010 is ten, not eight.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadIntegerTest,
    ::testing::Values(
        IntegerCase{"Decimal", "30", 30}, IntegerCase{"Negative", "-5", -5},
        IntegerCase{"PlusSign", "+7", 7}, IntegerCase{"Hex", "0x10", 16},
        IntegerCase{"HexCapitalX", "0X1f", 31},
        IntegerCase{"HexAllOnesWrapsAround", "0xFFFFFFFF", -1},
        IntegerCase{"LeadingZeroIsDecimal", "010", 10}, IntegerCase{"Letters", "abc", 4},
        IntegerCase{"Empty", "", 4}, IntegerCase{"HexWithoutDigits", "0x", 4},
        IntegerCase{"HexWithABadDigit", "0xg", 4}, IntegerCase{"TrailingLetters", "12abc", 4},
        IntegerCase{"InnerBlank", "1 2", 4}, IntegerCase{"TwoSigns", "+-1", 4},
        IntegerCase{"NegativeHex", "-0x10", 4}, IntegerCase{"BeyondInt", "2147483648", 4},
        IntegerCase{"HexBeyond32Bits", "0x100000000", 4}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(IniFileTest, BooleanIsAnIntegerAndAnythingButZeroIsTrue) {
  WriteFileBytes(Path, "[B]\nzero=0\ntwo=2\nminus=-1\nhex=0x0\nword=yes\n");
  const TIniFile ini(Path);
  // For the numeric values the default passed is the opposite of the expected result, so falling
  // back to it would fail the test.
  EXPECT_FALSE(ini.ReadBool("B", "zero", true));
  EXPECT_TRUE(ini.ReadBool("B", "two", false));
  EXPECT_TRUE(ini.ReadBool("B", "minus", false));
  EXPECT_FALSE(ini.ReadBool("B", "hex", true));
  // "yes" is not an integer, so the default decides; asking with both defaults shows that the word
  // itself is not read as true.
  EXPECT_TRUE(ini.ReadBool("B", "word", true));
  EXPECT_FALSE(ini.ReadBool("B", "word", false));
}

TEST_F(IniFileTest, WriteCreatesFileAndFolder) {
  const std::string path = (Temp.Path() / "config/quillmoor/vexmo.ini").string();
  TIniFile ini(path);
  ini.WriteBool("Option", "PrintHeader", true);
  ini.WriteInteger("Option", "Offset", -5);
  ini.WriteString("Font", "Name", "ＭＳ 明朝");
  // Replaces the line written first instead of adding a second one, so PrintHeader keeps its place
  // above Offset. Offset had joined the existing section, and Font was opened as a new one after a
  // blank line.
  ini.WriteBool("Option", "PrintHeader", false);
  EXPECT_EQ(ReadFileBytes(path), "[Option]\nPrintHeader=0\nOffset=-5\n\n[Font]\nName=ＭＳ 明朝\n");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLineAsItWas) {
  // Mixes what a rewrite could easily normalise: a byte order mark, CRLF lines with one bare LF,
  // blanks around an equals sign, a line that is neither key nor comment, a Shift-JIS value and a
  // last line without a line end.
  const std::string before =
      "\xEF\xBB\xBF; written by hand\r\n"
      "[Position]\r\n"
      "left=100\r\n"
      "\r\n"
      "[option]\r\n"
      "TabSpace = 4\r\n"
      "Unknown line\r\n"
      "; a comment\r\n"
      "\r\n"
      "[Font]\n"
      "Name=\x82\x6C\x82\x72 \x96\xBE\x92\xA9\r\n"
      "Size=7";
  WriteFileBytes(Path, before);
  TIniFile ini(Path);
  // Matches "TabSpace = 4" without regard to letter case and replaces the whole line, so the key
  // takes the caller's spelling and loses its blanks. The header [option] is not touched.
  ini.WriteInteger("Option", "TABSPACE", 8);
  // A new key goes below the section's last non-blank line, here the comment, so the blank line
  // that separates the sections stays in front of [Font].
  ini.WriteBool("OPTION", "PrintHeader", true);
  // "Size=7" ends the file without a line end. It must be given one first, or the new key would
  // run on as "Size=7Height=12".
  ini.WriteInteger("Font", "Height", 12);
  ini.WriteInteger("Printer", "PaperSize", 9);
  EXPECT_EQ(ReadFileBytes(Path),
            "\xEF\xBB\xBF; written by hand\r\n"
            "[Position]\r\n"
            "left=100\r\n"
            "\r\n"
            "[option]\r\n"
            "TABSPACE=8\r\n"
            "Unknown line\r\n"
            "; a comment\r\n"
            "PrintHeader=1\r\n"
            "\r\n"
            "[Font]\n"
            "Name=\x82\x6C\x82\x72 \x96\xBE\x92\xA9\r\n"
            "Size=7\r\n"
            "Height=12\r\n"
            "\r\n"
            "[Printer]\r\n"
            "PaperSize=9\r\n");
  // The value is still stored as Shift-JIS bytes behind a UTF-8 byte order mark, so reading has to
  // judge the value itself and not trust the mark.
  EXPECT_EQ(ini.ReadString("Font", "Name", ""), "ＭＳ 明朝");
}

TEST_F(IniFileTest, WriteKeepsTheFilesPermissions) {
  WriteFileBytes(Path, "[S]\nk=1\n");
  // A write puts a new file in the old one's place, so the mode has to be carried over to it. 0640
  // differs from the 0644 that a new file commonly gets, so a forgotten copy shows.
  chmod(Path.c_str(), 0640);
  TIniFile(Path).WriteInteger("S", "k", 2);
  struct stat st {};
  ASSERT_EQ(stat(Path.c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves the permission bits and the set-id and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Replaced says whether the write must put a new file in place. It is kept apart from After
// because rewriting identical bytes would leave After the same and still change the inode.
struct UnchangedCase {
  const char* Name;
  const char* Before;
  const char* Key;
  const char* Value;
  bool Replaced;
  const char* After;
};

class IniUnchangedWriteTest : public IniFileTest,
                              public ::testing::WithParamInterface<UnchangedCase> {};

// A write that would give the file the bytes it holds leaves the file itself alone (a replaced file
// is a new inode); any difference in those bytes still replaces it.
TEST_P(IniUnchangedWriteTest, ReplacesTheFileOnlyWhenItsBytesChange) {
  const UnchangedCase& c = GetParam();
  WriteFileBytes(Path, c.Before);
  struct stat before {};
  ASSERT_EQ(stat(Path.c_str(), &before), 0);
  TIniFile(Path).WriteString("Option", c.Key, c.Value);
  struct stat after {};
  ASSERT_EQ(stat(Path.c_str(), &after), 0);
  // The new file is written while the old one still exists, so the two cannot share an inode
  // number, and a changed number shows that a replacement took place.
  EXPECT_EQ(after.st_ino != before.st_ino, c.Replaced);
  EXPECT_EQ(ReadFileBytes(Path), c.After);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"vexmo.ini"});
}

// The comparison is on bytes, not on values: a key found in other letter case or with blanks
// around the equals sign is rewritten even though its value is already 4. LastLineWithoutEnd shows
// that the missing line end alone is no reason to replace the file.
INSTANTIATE_TEST_SUITE_P(
    Writes, IniUnchangedWriteTest,
    testing::Values(UnchangedCase{"SameValue", "[Option]\r\nTabSpace=4\r\n", "TabSpace", "4", false,
                                  "[Option]\r\nTabSpace=4\r\n"},
                    UnchangedCase{"SameValueOtherCase", "[option]\nTABSPACE=4\n", "TabSpace", "4",
                                  true, "[option]\nTabSpace=4\n"},
                    UnchangedCase{"SameValueWithBlanks", "[Option]\nTabSpace = 4\n", "TabSpace",
                                  "4", true, "[Option]\nTabSpace=4\n"},
                    UnchangedCase{"OtherValue", "[Option]\nTabSpace=4\n", "TabSpace", "8", true,
                                  "[Option]\nTabSpace=8\n"},
                    UnchangedCase{"NewKey", "[Option]\nTabSpace=4\n", "Offset", "4", true,
                                  "[Option]\nTabSpace=4\nOffset=4\n"},
                    UnchangedCase{"LastLineWithoutEnd", "[Option]\nTabSpace=4", "TabSpace", "4",
                                  false, "[Option]\nTabSpace=4"}),
    [](const testing::TestParamInfo<UnchangedCase>& info) { return info.param.Name; });

struct BatchCase {
  const char* Name;
  const char* Before;    // nullptr: no file yet
  const char* Defaults;  // nullptr: none
};

class IniBatchWriteTest : public IniFileTest, public ::testing::WithParamInterface<BatchCase> {};

// Several keys written at once give the bytes that writing them one by one gives; written again,
// they leave the file alone.
TEST_P(IniBatchWriteTest, GivesTheBytesOfWritesOneByOne) {
  const BatchCase& c = GetParam();
  // The Option keys are split up by Font and Printer, so a batch has to go back to a section after
  // it has dealt with others.
  const std::vector<TIniValue> values = {{"Option", "TabSpace", "8"},
                                         {"Option", "Offset", "60"},
                                         {"Font", "Name", "IPAMincho"},
                                         {"Printer", "poLandscape", "0"},
                                         {"Option", "PrintHeader", "1"}};
  // Builds the same starting state in a folder of its own for each name, so the two ways of
  // writing cannot affect each other. Without Before there is no user file, and an empty defaults
  // path stands for no defaults.
  const auto file = [&](const char* name) {
    const std::string path = (Temp.Path() / name / "vexmo.ini").string();
    if (c.Before != nullptr) Temp.Write(std::string(name) + "/vexmo.ini", c.Before);
    const std::string defaults =
        c.Defaults != nullptr ? Temp.Write(std::string(name) + "/etc/vexmo.ini", c.Defaults) : "";
    return TIniFile(path, defaults);
  };
  TIniFile batch = file("batch");
  TIniFile oneByOne = file("single");
  batch.WriteValues(values);
  for (const TIniValue& value : values)
    oneByOne.WriteString(value.Section, value.Ident, value.Value);
  EXPECT_EQ(ReadFileBytes(batch.FileName()), ReadFileBytes(oneByOne.FileName()));

  struct stat before {};
  ASSERT_EQ(stat(batch.FileName().c_str(), &before), 0);
  // The file already holds these values, so the second batch has nothing to change and must keep
  // the inode.
  batch.WriteValues(values);
  struct stat after {};
  ASSERT_EQ(stat(batch.FileName().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IniBatchWriteTest,
    testing::Values(BatchCase{"NewFile", nullptr, nullptr},
                    BatchCase{"OtherCaseAndCrLf", "[option]\r\ntabspace=4\r\n", nullptr},
                    BatchCase{"LastLineWithoutEnd", "[Option]\nTabSpace=4", nullptr},
                    BatchCase{"SectionsInOtherOrder",
                              "; kept\n[Printer]\npoLandscape=1\n\n[Font]\nSize=9\n", nullptr},
                    BatchCase{"TakesOverTheDefaults", nullptr, "[Font]\nSize=9\n"}),
    [](const testing::TestParamInfo<BatchCase>& info) { return info.param.Name; });

// The user's file does not hold what its defaults hold: a write of a value the defaults give
// still makes it.
TEST_F(IniFileTest, WriteOfTheDefaultsValueStillMakesTheUsersFile) {
  const std::string defaults = Temp.Write("etc/vexmo.ini", "[Option]\nTabSpace=8\n");
  const std::string user = (Temp.Path() / "user/vexmo.ini").string();
  // Neither the file nor its folder exists yet. "Nothing changed" must be judged against the
  // user's own file, not against the 8 that a read would find in the defaults.
  TIniFile(user, defaults).WriteInteger("Option", "TabSpace", 8);
  EXPECT_EQ(ReadFileBytes(user), "[Option]\nTabSpace=8\n");
}

// Root writes anywhere permissions allow nothing, so the failures are made of what root cannot
// do either: a folder that is a regular file, or a file that is a folder.
TEST_F(IniFileTest, WriteThatCannotBeDoneRaisesWithThePath) {
  WriteFileBytes((Temp.Path() / "plain").string(), "not a folder");
  std::filesystem::create_directory((Temp.Path() / "folder.ini").string());
  for (const std::string& path :
       {(Temp.Path() / "plain/vexmo.ini").string(), (Temp.Path() / "folder.ini").string()}) {
    TIniFile ini(path);
    ExpectThrowWithMessage<EIniFileException>([&] { ini.WriteInteger("Option", "TabSpace", 8); },
                                              path + " に書き込めません");
    // The value that could not be saved must not linger in the object: 8 was refused, so the read
    // gives its default of 4.
    EXPECT_EQ(ini.ReadInteger("Option", "TabSpace", 4), 4);
  }
  EXPECT_EQ(ReadFileBytes((Temp.Path() / "plain").string()), "not a folder");
}

TEST_F(IniFileTest, WriteCutShortLeavesTheOldFileWhole) {
  const std::string before = "[Option]\nTabSpace=4\n[Font]\nName=ＭＳ 明朝\n";
  WriteFileBytes(Path, before);
  TIniFile ini(Path);
  {
    // The new file would be longer than the process may write: the disk is "full" half-way.
    TFileSizeLimit limit(before.size() + 4);
    // The new name has 23 bytes where the old one had 13, so the file would grow by 10 while the
    // limit leaves room for 4. The write starts and then fails.
    EXPECT_THROW(ini.WriteString("Font", "Name", "a much longer face name"), EIniFileException);
  }
  EXPECT_EQ(ReadFileBytes(Path), before);
  // A failed write has to remove its own unfinished temporary file as well.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"vexmo.ini"});
}

TEST_F(IniFileTest, CrashInTheMiddleOfAWriteLeavesTheOldFileWhole) {
  const std::string before = "[Option]\nTabSpace=4\n";
  WriteFileBytes(Path, before);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The kernel kills the writer when its file passes the limit, half-way through the data.
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The old file has 20 bytes and the new one more than 200, so 30 lets the write begin but not
    // finish.
    limit.rlim_cur = 30;
    setrlimit(RLIMIT_FSIZE, &limit);
    TIniFile(Path).WriteString("Font", "Name", std::string(200, 'x'));
    // Reached only if the write was not stopped; the parent then fails at WIFSIGNALED. _exit also
    // keeps the child from running the rest of the tests and the fixture's destructor, which
    // belong to the parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(ReadFileBytes(Path), before);
  EXPECT_EQ(TIniFile(Path).ReadInteger("Option", "TabSpace", 0), 4);

  // The killed writer's temporary file goes with the next write.
  EXPECT_EQ(FolderEntries().size(), 2u);
  TIniFile(Path).WriteInteger("Option", "TabSpace", 5);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"vexmo.ini"});
}

TEST_F(IniFileTest, NextWriteRemovesOnlyTheTemporariesOfThisFile) {
  for (const char* name : {"vexmo.ini.4242.0.tmp", "vexmo.ini.1.17.tmp", "vexmo.ini.notes.tmp",
                           "vexmo.ini.1.tmp", "other.ini.1.0.tmp"})
    WriteFileBytes(Temp.Path() / name, "half");
  // A leftover is known by this file's name, two numbers and ".tmp". The first two names fit and
  // go; "notes", a single number and another file's name do not fit and must stay.
  TIniFile(Path).WriteInteger("S", "k", 1);
  auto entries = FolderEntries();
  std::sort(entries.begin(), entries.end());
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(entries, (std::vector<std::string>{"other.ini.1.0.tmp", "vexmo.ini", "vexmo.ini.1.tmp",
                                               "vexmo.ini.notes.tmp"}));
}

TEST_F(IniFileTest, ReadOnlyFileIsNeitherReplacedNorChanged) {
  const std::string before = "[S]\nk=1\n";
  WriteFileBytes(Path, before);
  // Putting a new file in the place of an old one needs write permission on the folder only, so
  // the system would not stop it. The write has to respect the file's own read-only mode.
  chmod(Path.c_str(), 0444);
  ExpectThrowWithMessage<EIniFileException>([&] { TIniFile(Path).WriteInteger("S", "k", 2); },
                                            Path + " に書き込めません");
  EXPECT_EQ(ReadFileBytes(Path), before);
  struct stat st {};
  ASSERT_EQ(stat(Path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"vexmo.ini"});
}

// LinkText and Target name the same file from two starting points: "../dotfiles/vexmo.ini" seen
// from the link folder is "dotfiles/vexmo.ini" seen from the scratch folder.
struct LinkCase {
  const char* Name;
  std::string LinkText;  // relative to the scratch folder's "link" folder
  std::string Target;    // below the scratch folder
  bool TargetExists;
};

class IniLinkTest : public IniFileTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(IniLinkTest, WriteGoesThroughTheLinkToItsTarget) {
  const LinkCase& c = GetParam();
  const fs::path link = Temp.Path() / "link/vexmo.ini";
  const fs::path target = Temp.Path() / c.Target;
  fs::create_directories(link.parent_path());
  // In the SameFolder case this folder already exists, which create_directories accepts. For
  // Dangling it means that just the file is missing, not its folder.
  fs::create_directories(target.parent_path());
  if (c.TargetExists) WriteFileBytes(target, "[S]\nold=1\n");
  fs::create_symlink(c.LinkText, link);

  TIniFile(link.string()).WriteInteger("S", "new", 2);

  // Replacing the path as given would turn the link into a regular file and leave the target with
  // its old text, so the link, its text and the target are checked separately.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path(c.LinkText));
  EXPECT_EQ(ReadFileBytes(target), c.TargetExists ? "[S]\nold=1\nnew=2\n" : "[S]\nnew=2\n");
  EXPECT_EQ(TIniFile(link.string()).ReadInteger("S", "new", 0), 2);
  // Both folders are searched, since a temporary file could have been left beside the link as well
  // as beside the target.
  for (const fs::path& folder : {link.parent_path(), target.parent_path()})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniLinkTest,
    ::testing::Values(LinkCase{"Relative", "../dotfiles/vexmo.ini", "dotfiles/vexmo.ini", true},
                      LinkCase{"SameFolder", "second.ini", "link/second.ini", true},
                      LinkCase{"Dangling", "../dotfiles/new.ini", "dotfiles/new.ini", false}),
    [](const auto& info) { return info.param.Name; });

TEST_F(IniFileTest, ChainOfTwoLinksKeepsBoth) {
  const fs::path final = Temp.Path() / "real.ini";
  WriteFileBytes(final, "[S]\n");
  fs::create_symlink("real.ini", Temp.Path() / "middle.ini");
  fs::create_symlink("middle.ini", Path);
  // Following one link is not enough: that would replace middle.ini with a regular file and leave
  // real.ini without the key.
  TIniFile(Path).WriteInteger("S", "k", 3);
  EXPECT_TRUE(fs::is_symlink(Path));
  EXPECT_TRUE(fs::is_symlink(Temp.Path() / "middle.ini"));
  EXPECT_EQ(ReadFileBytes(final), "[S]\nk=3\n");
}

// Only a regular file is a settings file: a FIFO would keep a reader waiting for ever, and a link
// to a device must not lead a write to replace the device.
TEST_F(IniFileTest, FifoOrDeviceIsNoSettingsFile) {
  ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0);
  const std::string device = (Temp.Path() / "device.ini").string();
  fs::create_symlink("/dev/null", device);
  for (const std::string& path : {Path, device}) {
    TIniFile ini(path);
    // Opening a FIFO for plain reading waits for a writer, and there is none here, so a mistake
    // would show as a hang and not as a failed check.
    EXPECT_EQ(ini.ReadInteger("Option", "TabSpace", 4), 4) << path;
    EXPECT_THROW(ini.WriteInteger("Option", "TabSpace", 8), EIniFileException) << path;
  }
  EXPECT_TRUE(fs::is_fifo(Path));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(IniFileTest, DefaultsAreReadUntilTheFirstWriteTakesThemOver) {
  const std::string defaults = Temp.Write("etc/vexmo.ini", "[Option]\nTabSpace=8\nOffset=50\n");
  const std::string user = (Temp.Path() / "user/vexmo.ini").string();
  TIniFile ini(user, defaults);
  EXPECT_EQ(ini.ReadInteger("Option", "TabSpace", 4), 8);
  // The first write starts from the defaults' text, so the user's file receives TabSpace=8 along
  // with the changed Offset, and the defaults file keeps its 50.
  ini.WriteInteger("Option", "Offset", 60);
  EXPECT_EQ(ReadFileBytes(user), "[Option]\nTabSpace=8\nOffset=60\n");
  EXPECT_EQ(ReadFileBytes(defaults), "[Option]\nTabSpace=8\nOffset=50\n");
  // From now on the user's file alone counts.
  WriteFileBytes(defaults, "[Option]\nTabSpace=2\n");
  // The same object must notice that the user's file now exists: 2 would mean that it still reads
  // the defaults, and 4 that TabSpace was not taken over.
  EXPECT_EQ(ini.ReadInteger("Option", "TabSpace", 4), 8);
}

// Two processes that each write their own keys, many times and at the same moment: each write
// reads the file, changes one key and replaces the file, so without a lock one process's
// replacement drops what the other wrote in between.
TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kKeys = 100;
  // The pipe is a starting signal: no byte is sent, and the children wait in read until the last
  // write end is closed.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  TFileDescriptor startRead(ends[0]), startWrite(ends[1]);
  std::vector<pid_t> writers;
  for (const char* prefix : {"a", "b"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child inherited a copy of the write end. If it kept it, the pipe would stay open and
      // its own read would not return.
      startWrite.Reset();
      char go;
      if (read(startRead.Get(), &go, 1) != 0) _exit(3);  // both start when the pipe closes
      try {
        TIniFile ini(Path);
        for (int i = 0; i < kKeys; ++i) ini.WriteInteger("S", prefix + std::to_string(i), i);
      } catch (const EIniFileException&) {
        // An exception must not leave the child's branch, or the child would go on inside the test
        // framework. The codes 2 and 3 tell a failed write from a failed start, and both fail the
        // parent's check.
        _exit(2);
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  startRead.Reset();
  // Closes the last write end, so both children see the end of the pipe and begin together.
  startWrite.Reset();
  for (const pid_t child : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const TIniFile ini(Path);
  // Lost keys are counted, so a broken lock gives one failure with a number and not up to 200. The
  // default -1 equals none of the values 0 to 99, so a missing key is sure to be counted.
  int missing = 0;
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kKeys; ++i)
      if (ini.ReadInteger("S", prefix + std::to_string(i), -1) != i) ++missing;
  EXPECT_EQ(missing, 0);
  // Whatever keeps the writers apart must leave no file of its own in the folder.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"vexmo.ini"});
}

}  // namespace
