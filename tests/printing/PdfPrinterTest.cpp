/*
 * Runs print jobs through the global Printer() and Spooler() against a system spooler that writes
 * PDF files into a temporary folder, then checks the files on disk and their contents. The main
 * fixture installs a spooler over its own folder. Tests set a title, draw between BeginDoc and
 * EndDoc, and ask the PDF spooler for its last output path. Page content is read back with the
 * pdfinfo and pdftotext command-line tools. Other tests cover folder settings, file naming,
 * leftover temporary files, unwritable folders and the settings block. A test may install a second
 * spooler over another folder, or over the same one to repeat the set-up.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Encoding.h"
#include "platform/FileDescriptor.h"
#include "platform/SysUtils.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printing/SystemSpooler.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScopedSpooler.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Directory iteration has no fixed order, so the names are sorted for exact list comparisons. Dot
// files are included, which the temporary-file tests need, and a missing folder gives an empty
// list.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The system spooler with no CUPS server answering, so the built-in PDF printer is all there is.
class PdfPrinterTest : public TTempFolderTest {
 protected:
  // Unwraps the current spooler on each call, so it must be the queue spooler over the system
  // spooler; a reference cast to any other type throws std::bad_cast.
  TPdfSpooler& Pdf() {
    return dynamic_cast<TSystemSpooler&>(dynamic_cast<TQueueSpooler&>(Spooler()).Service()).Pdf();
  }

  // Selects the PDF printer with `orientation` and `paper` merged into its settings as the
  // printer object's owner does it.
  void Select(std::int16_t orientation, std::int16_t paper) {
    TPrinter& printer = Printer();
    // Index -1 is not a position in the list: PrinterIndex() must afterwards give a real one,
    // which the next line uses to look up the name.
    printer.SetPrinterIndex(-1);
    ASSERT_EQ(printer.Printers()[printer.PrinterIndex()], kPdfPrinterName);
    ApplyToCurrentPrinter(orientation, paper);
  }

  // Prints one line per sheet under `title` (UTF-8) and returns the PDF file written.
  std::string PrintJob(const std::string& title, const std::vector<std::string>& sheets) {
    TPrinter& printer = Printer();
    printer.Title = Utf8ToSjis(title);
    printer.BeginDoc();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      // A new page starts only between sheets, so two sheets make two pages with no blank one at
      // the end.
      if (i > 0) printer.NewPage();
      TCanvas& canvas = printer.Canvas();
      canvas.Font.Name = "ＭＳ 明朝";
      canvas.Font.Size = 7;
      canvas.TextOut(300, 300, Utf8ToSjis(sheets[i]));
      canvas.Pen.Width = 4;
      canvas.Rectangle(200, 200, 3000, 1000);
      canvas.TextOut(300, 400, Utf8ToSjis(sheets[i]));
    }
    // EndDoc has to come before LastOutput is read, because a job's file gets its final name only
    // on completion.
    printer.EndDoc();
    return Pdf().LastOutput();
  }

  // Must stay declared above SystemSpooler: members are initialised in declaration order and the
  // spooler is built from this path. The space in the name means shell commands need the path
  // quoted.
  const std::string Folder = Dir + "/PDF out";
  TScopedSpooler SystemSpooler{SpoolerOver(CreateSystemSpooler(Folder))};
};

TEST_F(PdfPrinterTest, IsListedAndTheDefaultWhenNoCupsServerAnswers) {
  EXPECT_THAT(Printer().Printers(), ElementsAre(kPdfPrinterName));
  EXPECT_EQ(Spooler().DefaultPrinterName(), kPdfPrinterName);
  EXPECT_EQ(Printer().PrinterIndex(), 0);
  std::string device, driver, port;
  THGlobal devMode;
  Printer().GetPrinter(device, driver, port, devMode);
  // The PDF printer reports its output folder as its port.
  EXPECT_EQ(port, Folder);
  const TDevMode head = ReadDevMode(GlobalLock(devMode));
  EXPECT_EQ(head.dmFields, DM_ORIENTATION | DM_PAPERSIZE);
  EXPECT_EQ(head.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(head.dmOrientation, DMORIENT_PORTRAIT);
}

// HOME is the test's own "<Dir>/home".
TEST_F(PdfPrinterTest, FolderSettingMeansWhatAUserMeans) {
  // A tilde counts only at the start, so "a~/b" is an ordinary relative name. A variable name is
  // read whole, so "$HOMEWORK" is not "$HOME" plus "WORK" and stays literal. Relative results are
  // placed under the home folder, and dot steps, doubled slashes and trailing slashes are removed:
  // "./a/../b" becomes home + "/b".
  const std::string home = Dir + "/home";
  const struct {
    std::string Setting;
    std::string Folder;
  } cases[] = {
      {"", home + "/PDF"},
      {"~", home},
      {"~/Printed PDF", home + "/Printed PDF"},
      {"~/Printed PDF/", home + "/Printed PDF"},
      {"$HOME/out", home + "/out"},
      {"${HOME}/out", home + "/out"},
      {"Printed PDF", home + "/Printed PDF"},
      {"./a/../b", home + "/b"},
      {"/srv/pdf", "/srv/pdf"},
      {"/srv//pdf/", "/srv/pdf"},
      {"~root/pdf", std::string(getpwnam("root")->pw_dir) + "/pdf"},
      {"$HOMEWORK", home + "/$HOMEWORK"},
      {"a~/b", home + "/a~/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPdfFolder(c.Setting), c.Folder) << c.Setting;
}

TEST_F(PdfPrinterTest, JobOfAFolderGivenWithATildeLandsInTheHomeFolder) {
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the checks. Working elsewhere than home tells an expanded tilde from a folder literally called
  // "~", which would appear under "work".
  const std::string cwd = fs::current_path();
  fs::create_directories(Dir + "/work");
  fs::current_path(Dir + "/work");
  TScopedSpooler inHome(SpoolerOver(CreateSystemSpooler("~/Printed PDF")));
  const std::string pdf = PrintJob("report", {"1"});
  fs::current_path(cwd);
  EXPECT_EQ(pdf, Dir + "/home/Printed PDF/report.pdf");
  EXPECT_TRUE(fs::is_regular_file(pdf));
  EXPECT_FALSE(fs::exists(Dir + "/work/~"));
}

// With no scheduler answering, a queue the user named cannot be had, and the PDF printer does not
// stand in for it; naming the PDF printer itself still works.
TEST_F(PdfPrinterTest, NamedQueueWithoutAnyCupsServerIsAnError) {
  Scratch.SetEnv("PRINTER", "SomeQueue");
  ExpectThrowWithMessage<EPrinter>(
      [&] { Spooler().DefaultPrinterName(); },
      testing::AllOf(HasSubstr("プリンター「SomeQueue」(PRINTER で指定): 印刷スケジューラー "),
                     HasSubstr("に接続できません")));
  // The same spooler now gives another answer, so PRINTER has to be read at each call and not once
  // at creation.
  Scratch.SetEnv("PRINTER", kPdfPrinterName);
  EXPECT_EQ(Spooler().DefaultPrinterName(), kPdfPrinterName);
}

TEST_F(PdfPrinterTest, PaperListHasTheUsualNumbersAndNames) {
  std::vector<std::uint16_t> numbers;
  std::vector<std::string> names;
  ASSERT_TRUE(Spooler().PaperList(kPdfPrinterName, Folder, nullptr, numbers, names));
  // Numbers and names are parallel lists: the entry at one position in both describes one paper,
  // so the order is checked as well.
  EXPECT_THAT(numbers, ElementsAre(8, 9, 11, 12, 13, 1, 5));
  EXPECT_THAT(names, ElementsAre("A3", "A4", "A5", "JIS B4", "JIS B5", "Letter / ANSI A", "Legal"));
}

struct TPageCase {
  const char* Name;
  std::int16_t Orientation, Paper;
  int Width, Height;
  // GoogleTest finds this by argument lookup and uses it to describe a failing case in readable
  // form.
  friend void PrintTo(const TPageCase& c, std::ostream* out) {
    *out << "orientation " << c.Orientation << " paper " << c.Paper;
  }
};

class PdfPageSizeTest : public PdfPrinterTest, public testing::WithParamInterface<TPageCase> {};

// The printable area is the whole sheet at 600 dpi.
TEST_P(PdfPageSizeTest, PrintableAreaIsTheWholeSheet) {
  Select(GetParam().Orientation, GetParam().Paper);
  EXPECT_EQ(Printer().GetDeviceCaps(HORZRES), GetParam().Width);
  EXPECT_EQ(Printer().GetDeviceCaps(VERTRES), GetParam().Height);
  EXPECT_EQ(Printer().GetDeviceCaps(LOGPIXELSX), 600);
  EXPECT_EQ(Printer().GetDeviceCaps(LOGPIXELSY), 600);
}

// Expected pixels come from sheet sizes in whole points, times 600 / 72. A4 is 595 x 842 points,
// which gives 4958 x 7017 after rounding; computing from 210 mm directly would give 4961. The last
// case passes an orientation and a paper the printer does not know and expects portrait A4.
INSTANTIATE_TEST_SUITE_P(
    Sheets, PdfPageSizeTest,
    testing::Values(TPageCase{"A4Landscape", DMORIENT_LANDSCAPE, DMPAPER_A4, 7017, 4958},
                    TPageCase{"A4Portrait", DMORIENT_PORTRAIT, DMPAPER_A4, 4958, 7017},
                    TPageCase{"A3Landscape", DMORIENT_LANDSCAPE, DMPAPER_A3, 9925, 7017},
                    TPageCase{"LetterPortrait", DMORIENT_PORTRAIT, DMPAPER_LETTER, 5100, 6600},
                    TPageCase{"UnknownPaperAndOrientationGiveTheDefaults", 7, 999, 4958, 7017}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PdfPrinterTest, TwoSheetJobWithJapaneseTextBecomesATwoPagePdf) {
  Select(DMORIENT_LANDSCAPE, DMPAPER_A4);
  const std::string pdf = PrintJob("日本語の文書", {"日本語テキスト 1", "二枚目のテキスト 2"});
  EXPECT_EQ(pdf, Folder + "/日本語の文書.pdf");
  const std::string info = RunCommand("pdfinfo " + ShellQuote(pdf));
  EXPECT_THAT(info, HasSubstr("Pages:           2"));
  EXPECT_THAT(info, testing::ContainsRegex("Page size: +842 x 595 pts \\(A4\\)"));
  EXPECT_THAT(info, HasSubstr("日本語の文書"));
  // The "-" makes pdftotext write to standard output instead of to a file beside the PDF.
  const std::string text = RunCommand("pdftotext " + ShellQuote(pdf) + " -");
  EXPECT_THAT(text, HasSubstr("日本語テキスト 1"));
  EXPECT_THAT(text, HasSubstr("二枚目のテキスト 2"));
  // A missing second text would make find return npos and let this comparison pass, so it relies
  // on the two checks before it.
  EXPECT_LT(text.find("日本語テキスト"), text.find("二枚目")) << "pages in order";
}

struct TNameCase {
  const char* Name;
  std::string Title;
  std::string File;
  friend void PrintTo(const TNameCase& c, std::ostream* out) { *out << c.File; }
};

class PdfOutputNameTest : public PdfPrinterTest, public testing::WithParamInterface<TNameCase> {};

// A title is outside input: it names a file in the folder and never steers the path.
TEST_P(PdfOutputNameTest, TitleNamesAFileInTheFolder) {
  const std::string pdf = PrintJob(GetParam().Title, {"x"});
  EXPECT_EQ(fs::path(pdf).parent_path(), fs::path(Folder));
  EXPECT_EQ(fs::path(pdf).filename(), GetParam().File);
  // An exact list also shows that no temporary file stays behind once the job has ended.
  EXPECT_THAT(FilesIn(Folder), ElementsAre(GetParam().File));
  EXPECT_TRUE(fs::is_directory(Dir + "/home")) << "nothing outside the folder was touched";
}

// Slashes and control characters become "_", and so does a leading dot, while later dots stay:
// "../escape" turns into "_._escape". The title part is limited to 244 bytes before ".pdf" is
// added, so 300 letters are cut to 244.
INSTANTIATE_TEST_SUITE_P(
    Titles, PdfOutputNameTest,
    testing::Values(TNameCase{"Plain", "report.txt", "report.txt.pdf"},
                    TNameCase{"Japanese", "日本語の文書", "日本語の文書.pdf"},
                    TNameCase{"StepUp", "../escape", "_._escape.pdf"},
                    TNameCase{"Parent", "..", "_..pdf"}, TNameCase{"Current", ".", "_.pdf"},
                    TNameCase{"AbsolutePath", "/etc/passwd", "_etc_passwd.pdf"},
                    TNameCase{"StepsInside", "a/../../b", "a_.._.._b.pdf"},
                    TNameCase{"ControlCharacters", "tab\there\nline\x7F", "tab_here_line_.pdf"},
                    TNameCase{"Empty", "", "untitled.pdf"},
                    TNameCase{"TooLong", std::string(300, 'a'), std::string(244, 'a') + ".pdf"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Over-long titles are cut to whole characters within the file-name limit.
TEST_F(PdfPrinterTest, LongJapaneseTitleIsCutAtACharacterBoundary) {
  std::string title;
  for (int i = 0; i < 120; ++i) title += "あ";
  const std::string name = fs::path(PrintJob(title, {"x"})).filename();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(IsValidUtf8(name));
  // Each character takes 3 bytes in UTF-8, so the title is 360 bytes long. 81 characters fill 243
  // of the 244 bytes allowed; cutting at exactly 244 would leave one stray byte of the next
  // character and invalid UTF-8.
  EXPECT_EQ(name, std::string(title, 0, 81 * 3) + ".pdf");
}

TEST_F(PdfPrinterTest, ExistingFilesAreNeverOverwritten) {
  fs::create_directories(Folder);
  std::ofstream(Folder + "/report.pdf") << "keep";
  // The link's target does not exist, so an existence check that follows links would call this
  // name free, and writing through it would create home/target. The name must count as taken,
  // which moves the first job on to "(3)".
  fs::create_symlink(Dir + "/home/target", Folder + "/report (2).pdf");
  EXPECT_EQ(PrintJob("report", {"1"}), Folder + "/report (3).pdf");
  EXPECT_EQ(PrintJob("report", {"2"}), Folder + "/report (4).pdf");
  EXPECT_EQ(ReadFile(Folder + "/report.pdf"), "keep");
  EXPECT_FALSE(fs::exists(Dir + "/home/target")) << "a link is not followed";
  EXPECT_THAT(RunCommand("pdftotext " + ShellQuote(Folder + "/report (4).pdf") + " -"),
              HasSubstr("2"));
}

// The job's file gets its name only when it is complete, and a link put at that name meanwhile is
// not followed: the job takes the next free name.
TEST_F(PdfPrinterTest, AJobIsNamedOnlyWhenCompleteAndNeverThroughALink) {
  Printer().Title = "report";
  Printer().BeginDoc();
  Printer().Canvas().TextOut(0, 0, "text");
  const auto writing = FilesIn(Folder);
  // Fatal on purpose, since the next line reads element 0.
  ASSERT_EQ(writing.size(), 1u);
  EXPECT_TRUE(writing[0].starts_with(".quillmoor-")) << writing[0];
  // Placed after BeginDoc, so the clash can only be noticed when EndDoc gives the file its name.
  fs::create_symlink(Dir + "/home/target", Folder + "/report.pdf");
  Printer().EndDoc();
  EXPECT_EQ(Pdf().LastOutput(), Folder + "/report (2).pdf");
  EXPECT_THAT(FilesIn(Folder), ElementsAre("report (2).pdf", "report.pdf"));
  EXPECT_FALSE(fs::exists(Dir + "/home/target"));
  EXPECT_THAT(RunCommand("pdftotext " + ShellQuote(Pdf().LastOutput()) + " -"), HasSubstr("text"));
}

// What a killed job left goes; a job still writing holds its file locked and keeps it.
TEST_F(PdfPrinterTest, TemporaryFilesNobodyHoldsAreRemovedWhenThePrinterIsSetUp) {
  fs::create_directories(Folder);
  std::ofstream(Folder + "/.quillmoor-dead01.part") << "%PDF-1.4 cut short";
  // Shares the prefix but not the ".part" ending, so the clean-up must leave it alone.
  std::ofstream(Folder + "/.quillmoor-notes.txt") << "not ours";
  std::ofstream(Folder + "/kept.pdf") << "kept";
  const TFileDescriptor held(
      ::open((Folder + "/.quillmoor-alive1.part").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // A flock lock belongs to the open file description, so it also holds against another open of
  // the file within this process. That lets one test play both the running job and the new
  // spooler; `held` must live until the folder has been listed.
  ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
  // The fixture's own spooler was created before these files existed, so a second one is needed to
  // trigger the clean-up.
  TScopedSpooler setUpAgain(SpoolerOver(CreateSystemSpooler(Folder)));
  EXPECT_THAT(FilesIn(Folder),
              ElementsAre(".quillmoor-alive1.part", ".quillmoor-notes.txt", "kept.pdf"));
}

TEST_F(PdfPrinterTest, AbortedJobLeavesNoFile) {
  Printer().Title = "aborted";
  Printer().BeginDoc();
  Printer().Canvas().TextOut(0, 0, "text");
  Printer().Abort();
  EXPECT_THAT(FilesIn(Folder), testing::IsEmpty());
  EXPECT_EQ(Pdf().LastOutput(), "");
}

// A folder that cannot be written is a clear error at the start of the job, never a silent
// success, and the printer object is ready for the next job.
class PdfUnwritableFolderTest : public TTempFolderTest,
                                public testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    // TearDown also runs after a failed or skipped test, and Mounted is set only once a mount has
    // succeeded, so nothing else is unmounted.
    if (!Mounted.empty()) umount(Mounted.c_str());
  }

  // A folder that even root cannot write in.
  std::string MakeFolder(const std::string& kind) {
    std::ofstream(Dir + "/file") << "a regular file";
    // A path through a regular file, or one naming it, cannot serve as a folder for any user, so
    // these two kinds need no mount.
    if (kind == "ParentIsAFile") return Dir + "/file/PDF";
    if (kind == "FolderIsAFile") return Dir + "/file";
    fs::create_directory(Dir + "/ro");
    // Root ignores permission bits, so a read-only file system is used instead. Mounting needs
    // privileges; when it is refused, the empty result tells the test to skip.
    if (mount("tmpfs", (Dir + "/ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) return "";
    Mounted = Dir + "/ro";
    // The two mounted kinds differ in the step that fails: one folder exists but takes no files,
    // the other cannot even be created.
    return kind == "ReadOnlyFolder" ? Mounted : Mounted + "/PDF";
  }

  std::string Mounted;
};

TEST_P(PdfUnwritableFolderTest, BeginDocRaisesWithAMessage) {
  const std::string folder = MakeFolder(GetParam());
  if (folder.empty()) GTEST_SKIP() << "read-only mounts are not permitted here";
  // Creating the spooler over a bad folder must not throw; the error belongs to BeginDoc and has
  // to name the folder.
  TScopedSpooler unwritable(SpoolerOver(CreateSystemSpooler(folder)));
  Printer().Title = "job";
  ExpectThrowWithMessage<EPrinter>([&] { Printer().BeginDoc(); }, HasSubstr(folder));
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(dynamic_cast<TSystemSpooler&>(dynamic_cast<TQueueSpooler&>(Spooler()).Service())
                .Pdf()
                .LastOutput(),
            "");
}

INSTANTIATE_TEST_SUITE_P(Folders, PdfUnwritableFolderTest,
                         testing::Values("ParentIsAFile", "FolderIsAFile", "ReadOnlyFolder",
                                         "ReadOnlyParent"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(PdfPrinterTest, MergeCorrectsABlockAndRefusesAForeignOne) {
  THGlobal devMode = Spooler().DefaultDevMode(kPdfPrinterName);
  TDevMode head = ReadDevMode(GlobalLock(devMode));
  // Claims every field as set, so the merge has to reduce the mask to the two the printer supports
  // while keeping the landscape and B5 values.
  head.dmFields = 0xFFFFFFFF;
  head.dmOrientation = DMORIENT_LANDSCAPE;
  head.dmPaperSize = DMPAPER_B5;
  WriteDevMode(GlobalLock(devMode), head);
  auto handle = Spooler().OpenPrinter(kPdfPrinterName);
  ASSERT_TRUE(handle);
  // The block is merged in place. A positive result means it was accepted, a negative one that it
  // was refused.
  EXPECT_GT(Spooler().DocumentProperties(*handle, kPdfPrinterName, GlobalLock(devMode)), 0);
  head = ReadDevMode(GlobalLock(devMode));
  EXPECT_EQ(head.dmFields, DM_ORIENTATION | DM_PAPERSIZE);
  EXPECT_EQ(head.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(head.dmPaperSize, DMPAPER_B5);

  THGlobal foreign = MakeDevModeBlock(TDevMode{});
  EXPECT_LT(Spooler().DocumentProperties(*handle, kPdfPrinterName, GlobalLock(foreign)), 0);
  // An unknown printer name gives an empty handle instead of an exception.
  EXPECT_FALSE(Spooler().OpenPrinter("No such printer"));
}

}  // namespace
