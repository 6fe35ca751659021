/*
 * Writes settings text to a scratch file, runs LoadSettings or SaveSettings on it, and compares
 * the shared options, the fake printer and the file afterwards. A load brings in the file's
 * options before it turns to the printer's paper size, and a save writes the paper size after the
 * options, so a missing printer stops both only at that point. The options and the printer object
 * are global, which is why the fixture resets them around each test. The location tests at the end
 * need neither: they build folders and environment variables and check which paths
 * SettingsLocationFor picks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/IniFiles.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/ExpectThrow.h"

namespace {

class UConfigTest : public TSettingsFixture {};

// Fixes the default of each option, and through the saved bytes also the order of sections and
// keys.
TEST_F(UConfigTest, NoFileGivesTheDefaultsAndTheFirstWriteCreatesIt) {
  LoadSettings();
  const TPrintOptions& o = PrintOptions();
  EXPECT_FALSE(o.SkipBlankLine);
  EXPECT_EQ(o.TabSpace(), 4);
  EXPECT_FALSE(o.IgnoreConfirm);
  EXPECT_FALSE(o.PrintLineNumber);
  EXPECT_EQ(o.Offset(), 120);
  EXPECT_EQ(o.LineSpaceHeight(), 0);
  EXPECT_TRUE(o.PrintHeader);
  EXPECT_TRUE(o.PrintFrameLine);
  EXPECT_FALSE(o.HideTaskbar);
  EXPECT_TRUE(o.NextFileWithNewSheet);
  EXPECT_FALSE(o.NewPageCharAvailable);
  EXPECT_TRUE(o.poLandscape);
  EXPECT_TRUE(o.ChangePaperSize);
  EXPECT_EQ(o.FontName, "ＭＳ 明朝");
  EXPECT_EQ(o.FontSize, 7);
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_A4);
  // Loading without a file must not create one. A load writes only when it replaces a stored paper
  // size that the printer does not offer.
  EXPECT_FALSE(std::filesystem::exists(IniPath));

  SaveSettings();
  // The font name is written as UTF-8. PaperSize=9 comes from the printer, whose current paper is
  // A4, and not from the options.
  EXPECT_EQ(ReadFileBytes(IniPath),
            "[Option]\n"
            "SkipBlankLine=0\n"
            "TabSpace=4\n"
            "IgnoreConfirm=0\n"
            "PrintLineNumber=0\n"
            "Offset=120\n"
            "LineSpaceHeight=0\n"
            "PrintHeader=1\n"
            "PrintFrameLine=1\n"
            "HideTaskbar=0\n"
            "NextFileWithNewSheet=1\n"
            "NewPageCharAvailable=0\n"
            "\n"
            "[Font]\n"
            "Size=7\n"
            "Name=ＭＳ 明朝\n"
            "\n"
            "[Printer]\n"
            "poLandscape=1\n"
            "ChangePaperSize=1\n"
            "PaperSize=9\n");
}

// Field returns an int for every kind of option, so numbers, switches and a text comparison can
// share one table.
struct LoadCase {
  const char* Name;
  std::string Ini;
  std::function<int(const TPrintOptions&)> Field;
  int Expected;
};

class LoadSettingsTest : public TSettingsFixture, public ::testing::WithParamInterface<LoadCase> {};

// The text is the whole file, so options it does not mention are loaded with their defaults.
TEST_P(LoadSettingsTest, ReadsClampsAndDefaults) {
  WriteFileBytes(IniPath, GetParam().Ini);
  LoadSettings();
  EXPECT_EQ(GetParam().Field(PrintOptions()), GetParam().Expected);
}

// Shared by the three cases that look at the tab width.
const auto kTabSpace = [](const TPrintOptions& o) { return o.TabSpace(); };

// Numbers outside a range move to its nearest end: 30 becomes 20, -5 becomes 0 and 150 becomes
// 100. Text that is no number gives the default, 4 for the tab width and on for the header, and
// not zero. Section and key names match in any letter case. The last case holds Shift-JIS bytes
// with CRLF line ends and must arrive as UTF-8 without the carriage return.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsTest,
    ::testing::Values(
        LoadCase{"TabSpaceNotANumber", "[Option]\nTabSpace=abc\n", kTabSpace, 4},
        LoadCase{"TabSpaceHex", "[Option]\nTabSpace=0x10\n", kTabSpace, 16},
        LoadCase{"TabSpaceClamped", "[Option]\nTabSpace=30\n", kTabSpace, 20},
        LoadCase{"OffsetClamped", "[Option]\nOffset=-5\n",
                 [](const TPrintOptions& o) { return o.Offset(); }, 0},
        LoadCase{"LineSpaceHeightClamped", "[option]\nlinespaceheight=150\n",
                 [](const TPrintOptions& o) { return o.LineSpaceHeight(); }, 100},
        LoadCase{"PrintHeaderTwo", "[Option]\nPrintHeader=2\n",
                 [](const TPrintOptions& o) { return int{o.PrintHeader}; }, 1},
        LoadCase{"PrintHeaderNotANumber", "[Option]\nPrintHeader=no\n",
                 [](const TPrintOptions& o) { return int{o.PrintHeader}; }, 1},
        LoadCase{"NextFileWithNewSheetOff", "[Option]\nNextFileWithNewSheet=0\n",
                 [](const TPrintOptions& o) { return int{o.NextFileWithNewSheet}; }, 0},
        LoadCase{"Portrait", "[Printer]\npoLandscape=0\n",
                 [](const TPrintOptions& o) { return int{o.poLandscape}; }, 0},
        LoadCase{"FontSize", "[Font]\nSize=11\n", [](const TPrintOptions& o) { return o.FontSize; },
                 11},
        LoadCase{"FontNameFromShiftJis", "[Font]\r\nName=\x82\x6C\x82\x72 \x83\x53\x83\x56\r\n",
                 [](const TPrintOptions& o) { return int{o.FontName == "ＭＳ ゴシ"}; }, 1}),
    [](const auto& info) { return info.param.Name; });

TEST_F(UConfigTest, PrintHeaderTwoIsWrittenBackAsOne) {
  WriteFileBytes(IniPath, "[Option]\nPrintHeader=2\n");
  LoadSettings();
  SaveSettings();
  // Read as a string, because ReadBool would not tell a stored 2 from a stored 1.
  EXPECT_EQ(TIniFile(IniPath).ReadString("Option", "PrintHeader", ""), "1");
}

// The page range is not kept in the file, so a load has nothing to replace it with. The minimum
// lies above the maximum on purpose: the pair must not be put in order either. The tab width of 8
// shows that the load took place.
TEST_F(UConfigTest, LoadingLeavesThePageRangeAsTyped) {
  WriteFileBytes(IniPath, "[Option]\nTabSpace=8\n");
  PrintOptions().SetPageMin(5);
  PrintOptions().SetPageMax(3);
  LoadSettings();
  EXPECT_EQ(PrintOptions().TabSpace(), 8);
  EXPECT_EQ(PrintOptions().PageMin(), 5);
  EXPECT_EQ(PrintOptions().PageMax(), 3);
}

// The second pair of values exists only in memory, so getting the first pair back proves that the
// load replaces a font already set.
TEST_F(UConfigTest, LoadingAgainBringsBackTheStoredFont) {
  PrintOptions().FontName = "IPAMincho";
  PrintOptions().FontSize = 9;
  SaveSettings();
  PrintOptions().FontName = "IPAGothic";
  PrintOptions().FontSize = 12;
  LoadSettings();
  EXPECT_EQ(PrintOptions().FontName, "IPAMincho");
  EXPECT_EQ(PrintOptions().FontSize, 9);
}

// The stored paper size against what the printer can do: what the printer uses after loading,
// and what the file holds after loading and after saving. The printer starts on A4.
struct PaperCase {
  const char* Name;
  // Changes the fake printer before it is selected.
  std::function<void(TFakePrinter&)> Printer;
  std::string Ini;
  std::optional<int> PaperAfterLoad;  // none: the printer cannot tell
  // How many DocumentProperties calls the load makes: one when the paper has to change, none
  // otherwise.
  int DriverCallsOnLoad;
  // Both file values are read with 0 as the default, so 0 also stands for a stored text that is
  // not a number.
  int FileAfterLoad;
  int FileAfterSave;
};

class PaperSizeTest : public TSettingsFixture, public ::testing::WithParamInterface<PaperCase> {
 protected:
  // The capabilities have to be set before the base class selects the printer, because that is
  // when the printer object takes them up.
  void SetUp() override {
    GetParam().Printer(Fake->Printers[0]);
    TSettingsFixture::SetUp();
  }
};

TEST_P(PaperSizeTest, StoredSizeIsAppliedOrReplaced) {
  const PaperCase& c = GetParam();
  WriteFileBytes(IniPath, c.Ini);
  // Selecting the printer may already have called the driver, so only the difference counts.
  const int callsBefore = Fake->DocumentPropertiesCalls;
  LoadSettings();
  EXPECT_EQ(Fake->DocumentPropertiesCalls - callsBefore, c.DriverCallsOnLoad);
  // Without paper size support there is no current size to ask for, so the check is left out.
  if (c.PaperAfterLoad) {
    EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), *c.PaperAfterLoad);
  }
  // A new TIniFile is opened for each check so that it sees what is on disk at that moment.
  EXPECT_EQ(TIniFile(IniPath).ReadInteger("Printer", "PaperSize", 0), c.FileAfterLoad);
  SaveSettings();
  EXPECT_EQ(TIniFile(IniPath).ReadInteger("Printer", "PaperSize", 0), c.FileAfterSave);
}

const auto kCapable = [](TFakePrinter&) {};

// An offered size is applied even when ChangePaperSize is off. Size 13 is not offered, so the load
// keeps A4 and puts 9 into the file at once. "A3" is no number: the load leaves it in the file and
// the save replaces it with 9. Without a paper list 8 cannot be checked, so it stays until the
// save writes the current 9. Without paper size support the stored 8 survives both steps.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperSizeTest,
    ::testing::Values(
        PaperCase{"Offered", kCapable, "[Printer]\nPaperSize=8\n", DMPAPER_A3, 1, 8, 8},
        PaperCase{"OfferedWithChangePaperSizeOff", kCapable,
                  "[Printer]\nChangePaperSize=0\nPaperSize=8\n", DMPAPER_A3, 1, 8, 8},
        PaperCase{"AlreadyCurrent", kCapable, "[Printer]\nPaperSize=9\n", DMPAPER_A4, 0, 9, 9},
        PaperCase{"NotOfferedIsReplaced", kCapable, "[Printer]\nPaperSize=13\n", DMPAPER_A4, 0, 9,
                  9},
        PaperCase{"NotANumberIsTheCurrentSize", kCapable, "[Printer]\nPaperSize=A3\n", DMPAPER_A4,
                  0, 0, 9},
        PaperCase{"NoPaperList",
                  [](TFakePrinter& p) {
                    // A count of -1 stands for a driver that fails to give its list, although it
                    // still reports paper size as settable.
                    p.OverridePaperCount = true;
                    p.PaperCount = -1;
                  },
                  "[Printer]\nPaperSize=8\n", DMPAPER_A4, 0, 8, 9},
        PaperCase{"NoPaperSizeSupport", [](TFakePrinter& p) { p.Fields = DM_ORIENTATION; },
                  "[Printer]\nPaperSize=8\n", std::nullopt, 0, 8, 8}),
    [](const auto& info) { return info.param.Name; });

// One-run settings go over the file's on every load, and while they are set the file is never
// written: neither the paper the printer lacks nor the options at a save.
TEST_F(UConfigTest, OneRunSettingsApplyAfterTheFileAndNothingIsWrittenWhileSet) {
  // Paper 13 is not offered, so without one-run settings this load would change the file.
  const std::string stored = "[Option]\nTabSpace=9\nPrintHeader=0\n[Printer]\nPaperSize=13\n";
  WriteFileBytes(IniPath, stored);
  int applied = 0;
  // The function holds references to this test's locals and is called on every load, so it has to
  // be cleared before the test ends.
  SetOneRunSettings([&] {
    ++applied;
    EXPECT_EQ(PrintOptions().TabSpace(), 9);  // the file's value is in place first
    PrintOptions().SetTabSpace(2);
  });
  LoadSettings();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(PrintOptions().TabSpace(), 2);
  EXPECT_FALSE(PrintOptions().PrintHeader);
  // This save must do nothing: the tab width is 2 in memory, and writing it would turn a one-run
  // value into a stored one.
  SaveSettings();
  EXPECT_EQ(ReadFileBytes(IniPath), stored);

  // An empty function ends the one-run state, and the next save reaches the file again.
  SetOneRunSettings({});
  SaveSettings();
  EXPECT_NE(ReadFileBytes(IniPath), stored);
}

// The hook runs during the load, when the options hold the file's values but the driver has not
// been called. The one call for the change from A4 to A3 follows after it, so the count is checked
// both inside the hook and at the end.
TEST_F(UConfigTest, StoredOptionsAreShownBeforeThePrinterIsTouched) {
  WriteFileBytes(IniPath, "[Option]\nTabSpace=9\n[Printer]\nPaperSize=8\n");
  const int callsBefore = Fake->DocumentPropertiesCalls;
  int shown = 0;
  const TScopedOverride<SetOnSettingsLoaded> showOptions([&] {
    ++shown;
    EXPECT_EQ(PrintOptions().TabSpace(), 9);
    EXPECT_EQ(Fake->DocumentPropertiesCalls, callsBefore);
  });
  LoadSettings();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Fake->DocumentPropertiesCalls, callsBefore + 1);
}

// The load throws only when it reaches the paper size, so the tab width of 9 is already in place.
// The save likewise writes 3 and ChangePaperSize before it throws, and the stored paper size 8 is
// left as it was.
TEST_F(UConfigTest, WithoutPrinterTheOptionsAreReadAndWrittenUpToThePaperSize) {
  NoPrinters();
  WriteFileBytes(IniPath, "[Option]\nTabSpace=9\n[Printer]\nPaperSize=8\n");
  EXPECT_THROW(LoadSettings(), EKwPrinterNoPrinter);
  EXPECT_EQ(PrintOptions().TabSpace(), 9);
  PrintOptions().SetTabSpace(3);
  EXPECT_THROW(SaveSettings(), EKwPrinterNoPrinter);
  const TIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadInteger("Option", "TabSpace", 0), 3);
  // The default given here is false, so true shows that the key was really written.
  EXPECT_TRUE(ini.ReadBool("Printer", "ChangePaperSize", false));
  EXPECT_EQ(ini.ReadInteger("Printer", "PaperSize", 0), 8);
}

// Root may write into any folder, so an unwritable place is one root cannot write either: a
// settings folder that is a regular file.
TEST_F(UConfigTest, UnwritableFolderGivesTheErrorWithThePath) {
  // With a regular file named "folder", no path below it can exist or be created, whatever rights
  // the user has.
  WriteFileBytes((Temp.Path() / "folder").string(), "");
  const std::string path = (Temp.Path() / "folder/vexmo.ini").string();
  const TScopedOverride<SetSettingsFileName> settingsFile(path);
  ExpectThrowWithMessage<EIniFileException>([&] { SaveSettings(); }, path + " に書き込めません");
}

TEST_F(UConfigTest, ReadOnlyFolderGivesTheErrorWithThePathAndKeepsTheOldFile) {
  const std::filesystem::path folder = Temp.Path() / "portable";
  const std::string path = (folder / "vexmo.ini").string();
  const TScopedOverride<SetSettingsFileName> settingsFile(path);
  // This first save creates the folder as well as the file, so it has to come before the lock.
  SaveSettings();
  const std::string before = ReadFileBytes(path);
  if (!Temp.MakeUnwritable(folder)) GTEST_SKIP() << "this file system cannot lock a folder";
  // The option is changed so that a save that did get through would leave different bytes.
  PrintOptions().SetTabSpace(8);
  ExpectThrowWithMessage<EIniFileException>([&] { SaveSettings(); }, path + " に書き込めません");
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(UConfigTest, WriteFailingHalfWayKeepsTheKeysWrittenBeforeIt) {
  // The values differ from the defaults, so reading them back proves that they came from the file.
  PrintOptions().SetTabSpace(8);
  PrintOptions().NextFileWithNewSheet = false;
  PrintOptions().FontName = "IPAMincho";
  SaveSettings();
  const std::string whole = ReadFileBytes(IniPath);
  // Everything up to [Font] fits; the first [Font] key does not.
  const std::string options = whole.substr(0, whole.find("\n[Font]"));
  // The second save has to build the file from nothing. With the whole file still there, the keys
  // would be present before anything is written.
  std::filesystem::remove(IniPath);
  {
    // The limit is exactly the size of the [Option] part, so the first byte beyond it fails.
    TFileSizeLimit limit(options.size());
    ExpectThrowWithMessage<EIniFileException>([&] { SaveSettings(); },
                                              IniPath + " に書き込めません");
  }
  EXPECT_EQ(ReadFileBytes(IniPath), options);
  const TIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadInteger("Option", "TabSpace", 0), 8);
  EXPECT_FALSE(ini.ReadBool("Option", "NextFileWithNewSheet", true));
  EXPECT_EQ(ini.ReadString("Font", "Name", "none"), "none");
}

// The folder is read straight from the file, without LoadSettings. A missing file gives an empty
// string, and a space inside the path is kept.
TEST_F(UConfigTest, PdfFolderIsReadFromThePrinterSection) {
  EXPECT_EQ(ReadPdfFolder(), "");
  WriteFileBytes(IniPath, "[Printer]\nPdfFolder=/srv/pdf out\n");
  EXPECT_EQ(ReadPdfFolder(), "/srv/pdf out");
}

// The installed program's folder is made read-only for the cases that need it; the user's and the
// administrator's files are created as each case says.
TEST(SettingsLocationTest, OneRuleDecidesWhatIsReadAndWritten) {
  struct Case {
    const char* Name;
    bool ProgramFolderWritable;
    // A name ending in "=" stands for an empty file; the others get one option as content.
    std::vector<std::string> Files;  // below the scratch folder; "" content means an empty file
    // None means the variable is unset. "relative" is passed as it stands, and other values are
    // put below the scratch folder.
    std::optional<std::string> ConfigHome;
    std::optional<std::string> ConfigDirs;
    // Both results are relative to the scratch folder. An empty Defaults means that no second file
    // is read.
    std::string Written;
    std::string Defaults;
  };
  // A writable program folder settles the matter: its file is read and written, even if the user
  // has one. Otherwise the user's file is the one written. A defaults file is named only while the
  // user's file is missing or empty: first the one beside the program, then the one in the first
  // absolute configuration folder that holds it. A relative XDG_CONFIG_HOME counts as unset and
  // gives "home/.config".
  const Case cases[] = {
      {"PortableInstallReadsAndWritesBesideTheProgram",
       true,
       {"opt/vexmo.ini", "xdg/quillmoor/vexmo.ini"},
       "xdg",
       std::nullopt,
       "opt/vexmo.ini",
       ""},
      {"InstalledWithoutAnyFileWritesTheUsers",
       false,
       {},
       "xdg",
       "etc1",
       "xdg/quillmoor/vexmo.ini",
       ""},
      {"UsersFileWinsOverTheAdministrators",
       false,
       {"xdg/quillmoor/vexmo.ini", "opt/vexmo.ini", "etc1/quillmoor/vexmo.ini"},
       "xdg",
       "etc1",
       "xdg/quillmoor/vexmo.ini",
       ""},
      {"FileBesideTheProgramIsTheDefault",
       false,
       {"opt/vexmo.ini", "etc1/quillmoor/vexmo.ini"},
       "xdg",
       "etc1",
       "xdg/quillmoor/vexmo.ini",
       "opt/vexmo.ini"},
      {"EmptyUsersFileSaysNothing",
       false,
       {"xdg/quillmoor/vexmo.ini=", "opt/vexmo.ini"},
       "xdg",
       std::nullopt,
       "xdg/quillmoor/vexmo.ini",
       "opt/vexmo.ini"},
      {"FirstConfigDirHoldingTheFileCounts",
       false,
       {"etc2/quillmoor/vexmo.ini", "etc3/quillmoor/vexmo.ini"},
       "xdg",
       "relative/etc:{}/etc1:{}/etc2:{}/etc3",
       "xdg/quillmoor/vexmo.ini",
       "etc2/quillmoor/vexmo.ini"},
      {"HomeConfigWhenConfigHomeIsUnset",
       false,
       {},
       std::nullopt,
       "etc1",
       "home/.config/quillmoor/vexmo.ini",
       ""},
      {"RelativeConfigHomeIsIgnored",
       false,
       {},
       "relative",
       "etc1",
       "home/.config/quillmoor/vexmo.ini",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own folder, so files and locks of the case before cannot affect it.
    TScratchFolder temp;
    const std::string root = temp.Path().string();
    const auto expand = [&](std::string text) {
      // Replaces each "{}" with the scratch folder, so "{}/etc1:{}/etc2" becomes two absolute
      // paths.
      for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, root);
      return text;
    };
    for (const std::string& file : c.Files) {
      // Without an equals sign find returns npos, and substr then gives the whole name.
      const std::size_t equals = file.find('=');
      temp.Write(file.substr(0, equals),
                 equals == std::string::npos ? "[Option]\nTabSpace=8\n" : "");
    }
    // The folder must exist even when the case puts no file there, and it can be locked only after
    // the files are written.
    std::filesystem::create_directories(temp.Path() / "opt");
    if (!c.ProgramFolderWritable && !temp.MakeUnwritable(temp.Path() / "opt"))
      GTEST_SKIP() << "a folder cannot be made read-only here";
    temp.SetEnv("HOME", temp / "home");
    if (!c.ConfigHome)
      temp.SetEnv("XDG_CONFIG_HOME", std::nullopt);
    else
      temp.SetEnv("XDG_CONFIG_HOME",
                  *c.ConfigHome == "relative" ? *c.ConfigHome : temp / *c.ConfigHome);
    // A single name gets the "{}/" prefix here, so "etc1" ends up below the scratch folder. A list
    // with colons brings its own prefixes, which lets one of its entries stay relative.
    temp.SetEnv("XDG_CONFIG_DIRS",
                c.ConfigDirs ? std::optional(expand(c.ConfigDirs->find(':') == std::string::npos
                                                        ? "{}/" + *c.ConfigDirs
                                                        : *c.ConfigDirs))
                             : std::nullopt);
    // The program file itself is not created: its path alone is enough to find the location.
    const TSettingsLocation location = SettingsLocationFor(temp / "opt/vexmo");
    EXPECT_EQ(location.FileName, temp / c.Written);
    EXPECT_EQ(location.DefaultsFileName, c.Defaults.empty() ? "" : temp / c.Defaults);
  }
}

// The scratch folder is writable, so the settings file lies beside the program, with ".bin"
// exchanged for ".ini" and not kept in front of it.
TEST(SettingsLocationTest, ExtensionOfTheProgramIsReplaced) {
  TScratchFolder temp;
  EXPECT_EQ(SettingsLocationFor(temp / "vexmo.bin").FileName, temp / "vexmo.ini");
}

}  // namespace
