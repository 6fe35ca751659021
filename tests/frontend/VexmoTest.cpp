// vexmo from the command line, headless, on the built-in PDF printer.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "tests/frontend/VexmoRun.h"
#include "tests/support/Polling.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

// `count` source lines "line 1", "line 2", ...
std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// About 78 lines of the 7-point font fill a logical page of A4 landscape.
const std::string kThreePages = Lines(200);

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

std::string Name(const fs::path& path) {
  return path.filename().string();
}

TEST_F(VexmoTest, AThreePageFileGivesOnePdfOfTwoSheetsAndSaysWhereItWent) {
  const std::string file = File("three.txt", kThreePages);
  const TRunResult run = Vexmo({file});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  const fs::path pdf = Pdfs()[0];
  EXPECT_EQ(run.Out, "PDF: " + pdf.string() + "\n");
  EXPECT_EQ(PdfPages(pdf), 2);
  EXPECT_EQ(PdfTitle(pdf), "three.txt");
  EXPECT_EQ(PdfPageSize(pdf), "842 x 595 pts (A4)");
  const std::string text = PdfText(pdf);
  EXPECT_THAT(text, HasSubstr("Page3"));
  EXPECT_THAT(text, Not(HasSubstr("Page4")));
  EXPECT_THAT(text, HasSubstr("line 200"));
  EXPECT_EQ(Occurrences(text, "three.txt"), 3u);  // a header on every logical page
}

TEST_F(VexmoTest, PackedFilesShareOneSheetInOneJobNamedVexmo) {
  Settings({"[Option]", "NextFileWithNewSheet=0"});
  const TRunResult run = Vexmo({File("a.txt", "alpha\n"), File("b.txt", "beta\n")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_TRUE(Name(Pdfs()[0]).starts_with("vexmo")) << Pdfs()[0];
  EXPECT_EQ(PdfTitle(Pdfs()[0]), "vexmo");
  EXPECT_EQ(PdfPages(Pdfs()[0]), 1);
  const std::string text = PdfText(Pdfs()[0]);
  for (const char* part : {"a.txt", "alpha", "b.txt", "beta"}) EXPECT_THAT(text, HasSubstr(part));
}

TEST_F(VexmoTest, OneJobPerFileGivesAPdfNamedAfterEachFile) {
  const TRunResult run = Vexmo({File("a.txt", "alpha\n"), File("b.txt", "beta\n")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  const auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 2u);
  EXPECT_TRUE(Name(pdfs[0]).starts_with("a.txt")) << pdfs[0];
  EXPECT_TRUE(Name(pdfs[1]).starts_with("b.txt")) << pdfs[1];
  EXPECT_THAT(PdfText(pdfs[0]), HasSubstr("alpha"));
  EXPECT_THAT(PdfText(pdfs[1]), HasSubstr("beta"));
  EXPECT_EQ(Occurrences(run.Out, "PDF: "), 2u);
}

TEST_F(VexmoTest, AMissingFileIsWarnedOnceTheOthersPrintAndTheStatusIsOne) {
  const std::string missing = (Files / "gone.txt").string();
  const TRunResult run = Vexmo({File("a.txt", "alpha\n"), missing, File("b.txt", "beta\n")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(Occurrences(run.Err, missing + " は存在しません"), 1u) << run.Err;
  EXPECT_EQ(Pdfs().size(), 2u);
}

// A blank sheet would carry nothing of any document: the job is dropped.
TEST_F(VexmoTest, PackedWithNoFileLoadingPrintsNothing) {
  Settings({"[Option]", "NextFileWithNewSheet=0"});
  const TRunResult run = Vexmo({(Files / "gone.txt").string(), (Files / "lost.txt").string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(Pdfs().empty());
}

// 78 lines of the 7-point font fill a logical page of A4 landscape.
constexpr int kLinesPerA4Page = 78;

struct TSheetCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Files;  // name and text
  std::vector<std::string> Settings;
  int Sheets;
  const char* LastPage;  // the last page label of the job
  std::vector<std::string> Texts;
};

void PrintTo(const TSheetCase& c, std::ostream* out) {
  *out << c.Name;
}

class VexmoSheetTest : public VexmoTest, public ::testing::WithParamInterface<TSheetCase> {};

TEST_P(VexmoSheetTest, NoSheetForNothing) {
  const TSheetCase& c = GetParam();
  Settings(c.Settings);
  std::vector<std::string> args;
  for (const auto& [name, text] : c.Files) args.push_back(File(name, text));
  const TRunResult run = Vexmo(args);
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(PdfPages(Pdfs()[0]), c.Sheets);
  const std::string text = PdfText(Pdfs()[0]);
  const int last = std::stoi(std::string(c.LastPage).substr(4));
  EXPECT_THAT(text, HasSubstr(c.LastPage));
  EXPECT_THAT(text, Not(HasSubstr("Page" + std::to_string(last + 1))));
  for (const std::string& part : c.Texts) EXPECT_THAT(text, HasSubstr(part));
}

INSTANTIATE_TEST_SUITE_P(
    Files, VexmoSheetTest,
    ::testing::Values(
        TSheetCase{
            "OnePageFull", {{"one.txt", Lines(kLinesPerA4Page)}}, {}, 1, "Page1", {"line 78"}},
        TSheetCase{"TwoPagesFull",
                   {{"two.txt", Lines(2 * kLinesPerA4Page)}},
                   {},
                   1,
                   "Page2",
                   {"line 156"}},
        TSheetCase{"TwoPagesFullAndAFormFeed",
                   {{"two.txt", Lines(2 * kLinesPerA4Page) + "\f"}},
                   {"[Option]", "NewPageCharAvailable=1"},
                   1,
                   "Page2",
                   {"line 156"}},
        TSheetCase{"FourPagesFull",
                   {{"four.txt", Lines(4 * kLinesPerA4Page)}},
                   {},
                   2,
                   "Page4",
                   {"line 312"}},
        // The second file takes the right half of the first sheet.
        TSheetCase{"PackedFirstEndsAtAPageEnd",
                   {{"a.txt", Lines(kLinesPerA4Page)}, {"b.txt", "beta\n"}},
                   {"[Option]", "NextFileWithNewSheet=0"},
                   1,
                   "Page1",
                   {"line 78", "b.txt", "beta"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VexmoTest, AnEmptyFilePrintsOneSheetWithFrameAndHeaderUnlessTheSettingsSayNo) {
  const std::string empty = File("empty.txt", "");
  ASSERT_EQ(Vexmo({empty}).Status, 0);
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(PdfPages(Pdfs()[0]), 1);
  EXPECT_THAT(PdfText(Pdfs()[0]), HasSubstr("empty.txt"));
  EXPECT_THAT(PdfText(Pdfs()[0]), HasSubstr("Page1"));
  const long framed = DarkPixels(Pdfs()[0], Scratch.Path());
  fs::remove(Pdfs()[0]);

  Settings({"[Option]", "PrintFrameLine=0"});
  ASSERT_EQ(Vexmo({empty}).Status, 0);
  ASSERT_EQ(Pdfs().size(), 1u);
  const long unframed = DarkPixels(Pdfs()[0], Scratch.Path());
  // The two frames of a logical page run around it: hundreds of pixels even at 30 dpi.
  EXPECT_GT(unframed, 0);
  EXPECT_GT(framed, unframed + 500);
}

std::string Convert(const std::string& utf8, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "UTF-8");
  std::string in = utf8, out(utf8.size() * 4 + 16, '\0');
  char* inp = in.data();
  char* outp = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const std::size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  std::size_t flushed = iconv(cd, nullptr, nullptr, &outp, &outLeft);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || flushed == static_cast<std::size_t>(-1)) return "";
  out.resize(out.size() - outLeft);
  return out;
}

TEST_F(VexmoTest, TheSameJapaneseTextPrintsAlikeInEveryEncoding) {
  const std::vector<std::string> lines = {"日本語のテキストを印刷します。",
                                          "かな、カナ、漢字：全角の文字",
                                          "第二水準の文字も読めること"};
  std::string utf8;
  for (const std::string& line : lines) utf8 += line + "\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"sjis.txt", Convert(utf8, "CP932")},      {"euc.txt", Convert(utf8, "EUC-JP")},
      {"jis.txt", Convert(utf8, "ISO-2022-JP")}, {"utf8.txt", utf8},
      {"utf16.txt", Convert(utf8, "UTF-16")},  // with a byte-order mark
  };
  std::vector<std::string> paths;
  for (const auto& [name, bytes] : files) {
    ASSERT_FALSE(bytes.empty()) << name;
    paths.push_back(File(name, bytes));
  }
  const TRunResult run = Vexmo(paths);
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), files.size());
  for (const fs::path& pdf : Pdfs()) {
    const std::string text = PdfText(pdf);
    for (const std::string& line : lines) EXPECT_THAT(text, HasSubstr(line)) << pdf;
  }
}

TEST_F(VexmoTest, ABinaryFileIsRefusedWithoutADisplay) {
  const std::string binary = File("data.bin", std::string("\x01\x02\x03\x04", 4) + "text");
  const TRunResult run = Vexmo({binary});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(
      run.Err,
      HasSubstr(binary +
                "\r\nはバイナリファイルの可能性が有ります\r\n印刷しますか？\n自動応答: いいえ\n"));
  EXPECT_TRUE(Pdfs().empty());
}

TEST_F(VexmoTest, RelativePathsAreTakenFromTheCurrentFolderAndTheHeaderShowsTheName) {
  File("sub/rel.txt", "relative\n");
  const TRunResult run = Vexmo({"sub/rel.txt", "gone.txt"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Err, HasSubstr(Files.string() + "/gone.txt は存在しません"));
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(PdfTitle(Pdfs()[0]), "rel.txt");
  const std::string text = PdfText(Pdfs()[0]);
  EXPECT_THAT(text, HasSubstr("rel.txt"));
  EXPECT_THAT(text, Not(HasSubstr("sub/")));
}

TEST_F(VexmoTest, OptionsFromTheSettingsFileAreObeyed) {
  Settings({"[Option]", "PrintLineNumber=1", "PrintHeader=0", "[Printer]", "poLandscape=0"});
  const TRunResult run = Vexmo({File("n.txt", "first\nsecond\n")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(PdfPageSize(Pdfs()[0]), "595 x 842 pts (A4)");
  const std::string text = PdfText(Pdfs()[0]);
  EXPECT_THAT(text, HasSubstr("1"));
  EXPECT_THAT(text, HasSubstr("2"));
  EXPECT_THAT(text, HasSubstr("second"));
  EXPECT_THAT(text, Not(HasSubstr("Page1")));
}

// Under a decimal-comma locale (built here, so that the machine's own set does not matter) the
// numbers of the PDF are still written with a point, or every page would come out blank.
TEST_F(VexmoTest, ADecimalCommaLocaleGivesTheSameReadablePages) {
  const fs::path locales = Scratch.Path() / "locales";
  fs::create_directory(locales);
  const TRunResult built = RunProgram(
      "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()},
      locales, {{"PATH", "/usr/bin:/bin"}}, 120);
  ASSERT_TRUE(fs::exists(locales / "de_DE.UTF-8" / "LC_NUMERIC")) << built.Err;
  Environment["LOCPATH"] = locales.string();
  Environment["LC_ALL"] = "de_DE.UTF-8";

  const TRunResult run = Vexmo({File("zahlen.txt", kThreePages)});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(PdfPages(Pdfs()[0]), 2);
  const std::string text = PdfText(Pdfs()[0]);
  for (const char* part : {"zahlen.txt", "line 1\n", "line 200", "Page3"})
    EXPECT_THAT(text, HasSubstr(part));
}

// A size no font can have is clamped when read (0 and below print at one point); a size too large
// for the paper is refused with the layout message, leaving nothing in the PDF folder, however
// large the number (Qt loads no font at all beyond some tens of thousands of pixels).
TEST_F(VexmoTest, PrintFontSizesFromTheSettingsFileEitherPrintOrAreRefusedClearly) {
  const std::string file = File("sizes.txt", "first line\nsecond line\n");
  for (const char* size : {"0", "-12", "1", "500", "20000", "100000"}) {
    SCOPED_TRACE(size);
    fs::remove_all(PdfFolder);
    Settings({"[Font]", std::string("Size=") + size});
    const TRunResult run = Vexmo({file});
    if (std::stoi(size) <= 1) {
      EXPECT_EQ(run.Status, 0) << run.Err;
      ASSERT_EQ(Pdfs().size(), 1u);
      EXPECT_THAT(PdfText(Pdfs()[0]), HasSubstr("second line"));
    } else {
      EXPECT_EQ(run.Status, 1);
      EXPECT_THAT(run.Err,
                  HasSubstr("印刷フォントまたは余白が用紙に対して大きすぎるため、印刷できません"));
      EXPECT_THAT(Pdfs(), testing::IsEmpty());
    }
  }
}

// Long enough that a job is still being written when the test interrupts it.
const std::string kLongText = Lines(200000);

TEST_F(VexmoTest, AnEndSignalAbortsTheJobLeavesNothingAndEndsWith128PlusTheSignal) {
  const std::string file = File("long.txt", kLongText);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(PdfFolder);
    const TRunResult run =
        VexmoSignalled({file}, signal, [this](pid_t) { return PdfJobInProgress(); });
    EXPECT_EQ(run.Status, 128 + signal) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(Pdfs(), testing::IsEmpty());
  }
}

TEST_F(VexmoTest, AKilledJobLeavesNoPdfAndWhatItLeftGoesAtTheNextStart) {
  const TRunResult killed = VexmoSignalled({File("long.txt", kLongText)}, SIGKILL,
                                           [this](pid_t) { return PdfJobInProgress(); });
  EXPECT_EQ(killed.Status, -1);
  const auto left = Pdfs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(Name(left[0]).starts_with(".quillmoor-")) << left[0];

  const TRunResult next = Vexmo({File("short.txt", "short\n")});
  EXPECT_EQ(next.Status, 0) << next.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(Name(Pdfs()[0]), "short.txt.pdf");
}

// On a terminal every file gets a line that rewrites itself ("\r", clear to the line's end) and
// ends with the file's pages and sheets; elsewhere standard error carries none of it.
TEST_F(VexmoTest, OnATerminalEachFileShowsItsProgressLineAndOtherwiseNothingExtra) {
  const std::vector<std::string> files = {File("a.txt", kThreePages), File("b.txt", "beta\n")};
  const TRunResult shown = RunProgramOnTerminal(Program.string(), files, Files, Environment);
  EXPECT_EQ(shown.Status, 0) << shown.Err;
  // The terminal turns each line end into CR LF.
  EXPECT_THAT(shown.Err, HasSubstr("\r\x1b[K[1/2] a.txt  3 ページ  2 枚\r\n"));
  EXPECT_THAT(shown.Err, HasSubstr("\r\x1b[K[2/2] b.txt  1 ページ  1 枚\r\n"));
  EXPECT_THAT(shown.Out, HasSubstr("a.txt.pdf"));

  fs::remove_all(PdfFolder);
  const TRunResult piped = Vexmo(files);
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_EQ(piped.Err, "");
  EXPECT_EQ(piped.Out, shown.Out);
}

// Ctrl-C typed on the terminal while a long file prints: its job is aborted, its line says so,
// and nothing is left behind, neither in the PDF folder nor among the temporary files.
TEST_F(VexmoTest, CtrlCOnTheTerminalStopsThePrintLeavesNothingAndEndsWith130) {
  const fs::path temporary = Scratch.Path() / "tmp";
  fs::create_directory(temporary);
  Environment["TMPDIR"] = temporary.string();
  bool typed = false;
  const TRunResult run =
      RunProgramOnTerminal(Program.string(), {File("long.txt", kLongText)}, Files, Environment,
                           [&typed](const std::string& shown, int terminal) {
                             if (typed || shown.find("[1/1] long.txt") == std::string::npos) return;
                             typed = write(terminal, "\x03", 1) == 1;
                           });
  ASSERT_TRUE(typed) << run.Err;
  EXPECT_EQ(run.Status, 130) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(run.Err.ends_with("  中止しました\r\n")) << run.Err;
  EXPECT_THAT(Pdfs(), testing::IsEmpty());
  EXPECT_TRUE(fs::is_empty(temporary));
}

// Past logical page 999 the document goes on to its end: the range's upper end is at its maximum.
TEST_F(VexmoTest, ADocumentLongerThan999PagesPrintsWhole) {
  const TRunResult run = Vexmo({File("log.txt", Lines(100000) + "the very last line\n")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  const int sheets = PdfPages(Pdfs()[0]);
  EXPECT_GT(sheets, 500);
  const std::string last = RunProgram("/usr/bin/pdftotext",
                                      {"-f", std::to_string(sheets), "-l", std::to_string(sheets),
                                       Pdfs()[0].string(), "-"},
                                      Files, {{"PATH", "/usr/bin:/bin"}})
                               .Out;
  EXPECT_THAT(last, HasSubstr("the very last line"));
}

// Qt takes none of the arguments: a name it would take for its own option is vexmo's to judge,
// an unknown option, and a file of that name prints after "--" or as "./name".
TEST_F(VexmoTest, FilesNamedLikeQtOptionsArePrintedAfterDoubleDashOrAsRelativePaths) {
  const std::vector<std::string> names = {"-platform", "-style", "-plugin", "-stylesheet"};
  for (const std::string& name : names) File(name, name + " text\n");
  const TRunResult refused = Vexmo({"-platform", "offscreen", "a.txt"});
  EXPECT_EQ(refused.Status, 2);
  EXPECT_THAT(refused.Err, HasSubstr("unknown option: -p"));
  EXPECT_TRUE(Pdfs().empty());

  const TRunResult run = Vexmo({"./-platform", "./-style", "--", "-plugin", "-stylesheet"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  const auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), names.size());
  for (const fs::path& pdf : pdfs)
    EXPECT_THAT(PdfText(pdf), HasSubstr(Name(pdf).substr(0, Name(pdf).size() - 4) + " text"));
}

// A run as from a root shell, cron or ssh: no XDG_RUNTIME_DIR, and a DISPLAY that nothing
// answers. The files print offscreen, nothing is said but where they went, and nothing is left
// behind: no runtime folder in TMPDIR, no Qt settings file in the home or configuration folder.
TEST_F(VexmoTest, AStaleDisplayAndNoRuntimeFolderPrintQuietlyAndLeaveNothingBehind) {
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X97")) << "display :97 must be free";
  const fs::path tmp = Scratch.Path() / "tmp";
  fs::create_directory(tmp);
  Environment.erase("XDG_RUNTIME_DIR");
  Environment["TMPDIR"] = tmp.string();
  Environment["DISPLAY"] = ":97";
  const TRunResult run = Vexmo({File("a.txt", "alpha\n")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(run.Out, "PDF: " + Pdfs()[0].string() + "\n");
  for (const char* folder : {"tmp", "home", "config"})
    EXPECT_TRUE(fs::is_empty(Scratch.Path() / folder)) << folder;
}

TEST_F(VexmoTest, APdfFolderWithoutWritePermissionFailsClearlyAndTheNextRunPrints) {
  fs::create_directory(PdfFolder);
  if (!Scratch.MakeUnwritable(PdfFolder)) GTEST_SKIP() << "cannot lock a folder here";
  const std::string file = File("a.txt", "alpha\n");

  const TRunResult refused = Vexmo({file});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr("Quillmoor: "));
  EXPECT_THAT(refused.Err, HasSubstr(PdfFolder.string()));
  EXPECT_TRUE(Pdfs().empty());

  PdfFolder = Scratch.Path() / "PDF2";
  Settings({});
  const TRunResult next = Vexmo({file});
  EXPECT_EQ(next.Status, 0) << next.Err;
  EXPECT_EQ(Pdfs().size(), 1u);
}

TEST_F(VexmoTest, APdfFolderUnderTheHomeFolderIsFoundThereAndShownAbsolute) {
  WriteFileBytes(Program.parent_path() / "vexmo.ini", "[Printer]\nPdfFolder=~/Printed PDF\n");
  PdfFolder = Scratch.Path() / "home" / "Printed PDF";
  const TRunResult run = Vexmo({File("a.txt", "alpha\n")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(run.Out, "PDF: " + (PdfFolder / "a.txt.pdf").string() + "\n");
  EXPECT_FALSE(fs::exists(Files / "~"));
}

// An installed program's folder is read-only: the administrator's file there gives the defaults,
// and what the program writes goes to the user's file, which starts as a copy of them.
TEST_F(VexmoTest, InstalledProgramReadsTheAdministratorsFileAndWritesTheUsers) {
  Settings({"[Option]", "NextFileWithNewSheet=0"});
  const fs::path adminFile = Program.parent_path() / "vexmo.ini";
  const std::string adminText = ReadFileBytes(adminFile);
  if (!Scratch.MakeUnwritable(Program.parent_path())) GTEST_SKIP() << "cannot lock a folder here";

  const TRunResult run = Vexmo({File("a.txt", "alpha\n"), File("b.txt", "beta\n")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u) << "the two files were packed into one job";
  EXPECT_EQ(ReadFileBytes(adminFile), adminText);
  const std::string user = ReadFileBytes(Scratch.Path() / "config/quillmoor/vexmo.ini");
  EXPECT_THAT(user, HasSubstr("NextFileWithNewSheet=0"));
  EXPECT_THAT(user, HasSubstr("PdfFolder=" + PdfFolder.string()));
}

// Only a regular file is a settings file: a FIFO in its place would keep every read waiting.
TEST_F(VexmoTest, AFifoNamedLikeTheSettingsFileNeitherHangsNorIsReplaced) {
  const fs::path settings = Program.parent_path() / "vexmo.ini";
  fs::remove(settings);
  ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
  PdfFolder = Scratch.Path() / "home" / "PDF";
  const TRunResult run = Vexmo({File("a.txt", "alpha\n")}, {});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Pdfs().size(), 1u);
  EXPECT_THAT(run.Err, HasSubstr(settings.string() + " に書き込めません"));
  EXPECT_TRUE(fs::is_fifo(settings));
}

// A printer the user named is that printer or an error, never a PDF in its place.
TEST_F(VexmoTest, ANamedQueueWithoutAnyCupsServerIsAnErrorAndNothingPrints) {
  Environment["PRINTER"] = "SomeQueue";
  const TRunResult run = Vexmo({File("a.txt", "alpha\n")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Err, HasSubstr("「SomeQueue」(PRINTER で指定): 印刷スケジューラー "));
  EXPECT_THAT(run.Err, HasSubstr("デフォルトのプリンターが設定されていません"));
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(Pdfs().empty());
}

// Without a display there is no window to show: it says so instead of waiting for nobody.
TEST_F(VexmoTest, WithoutFilesAndWithoutADisplayItSaysSoAndEnds) {
  const TRunResult run = Vexmo({});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Err, HasSubstr("ディスプレイがありません"));
  EXPECT_TRUE(Pdfs().empty());
}

TEST_F(VexmoTest, PrintingFromTheCommandLineLeavesThePlaceUnwritten) {
  Settings({"[Position]", "left=300"});
  ASSERT_EQ(Vexmo({File("a.txt", "alpha\n")}).Status, 0);
  const std::string settings = ReadFileBytes(Program.parent_path() / "vexmo.ini");
  EXPECT_THAT(settings, HasSubstr("left=300"));
  EXPECT_THAT(settings, Not(HasSubstr("top=")));
  EXPECT_THAT(settings, Not(HasSubstr("enlarged=")));
  EXPECT_THAT(settings, HasSubstr("NextFileWithNewSheet="));  // the options are saved at the end
}

// Through a private CUPS server (root only): the queue QmPdf writes what it prints to
// <server>/out/QmPdf.pdf and logs every job's name and sheet count in its page log.
class VexmoCupsTest : public VexmoTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
    VexmoTest::SetUp();
    StartPrivateCupsd();
  }
  void TearDown() override { StopPrivateCupsd(); }
  void Admin(const std::string& command, const std::vector<std::string>& args) {
    EXPECT_EQ(RunProgram("/usr/sbin/" + command, args, Scratch.Path(), Environment).Status, 0);
  }
  // The page log's line of the job named `title`, once the queue has printed it. The log appears
  // with the queue's first printed page, which may come after vexmo has ended.
  std::string PageLogLine(const std::string& title) {
    std::string line;
    PollUntil(
        [&] {
          // The scheduler makes the log with the first job it prints.
          if (!fs::exists(Server + "/log/page_log")) return false;
          const std::string log = ReadFileBytes(Server + "/log/page_log");
          const std::size_t at = log.find(" " + title + " ");
          if (at == std::string::npos) return false;
          const std::size_t start = log.rfind('\n', at) + 1;  // 0 on the first line
          line = log.substr(start, log.find('\n', at) - start);
          return true;
        },
        std::chrono::seconds(30));
    return line;
  }
};

TEST_F(VexmoCupsTest, TheJobArrivesNamedAfterTheFileWithItsSheets) {
  const TRunResult run = Vexmo({File("three.txt", kThreePages)});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");  // nothing went to the PDF printer
  EXPECT_THAT(PageLogLine("three.txt"), HasSubstr("total 2"));
  EXPECT_EQ(PdfPages(Server + "/out/QmPdf.pdf"), 2);
}

// The file handed to CUPS has no name in TMPDIR at any time, so an interrupted job leaves none.
TEST_F(VexmoCupsTest, AnInterruptedJobLeavesNothingInTheTemporaryFolder) {
  const fs::path tmp = Scratch.Path() / "tmp";
  fs::create_directory(tmp);
  Environment["TMPDIR"] = tmp.string();
  const auto writing = [&](pid_t pid) {
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
      if (fs::read_symlink(it->path(), error).string().starts_with((tmp / "quillmoor-").string()))
        return true;
    return false;
  };
  const TRunResult run = VexmoSignalled({File("long.txt", kLongText)}, SIGTERM, writing);
  EXPECT_EQ(run.Status, 128 + SIGTERM) << run.Err;
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(VexmoCupsTest, ANamedQueueThatDoesNotExistIsAnErrorAndNothingPrints) {
  Environment["LPDEST"] = "NoSuchQueue";
  const TRunResult run = Vexmo({File("a.txt", "alpha\n")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Err, HasSubstr("「NoSuchQueue」(LPDEST で指定): キューがありません"));
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(Pdfs().empty());
  EXPECT_TRUE(
      RunProgram("/usr/bin/lpstat", {"-W", "all", "-o"}, Scratch.Path(), Environment).Out.empty());
}

TEST_F(VexmoCupsTest, AQueueThatRefusesJobsFailsClearlyAndTheNextRunPrints) {
  const std::string file = File("a.txt", "alpha\n");
  Admin("cupsreject", {"QmPdf"});
  const TRunResult refused = Vexmo({file});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr("QmPdf"));
  EXPECT_THAT(refused.Err, HasSubstr("印刷ジョブを受け付け"));

  Admin("cupsaccept", {"QmPdf"});
  const TRunResult next = Vexmo({file});
  EXPECT_EQ(next.Status, 0) << next.Err;
  EXPECT_THAT(PageLogLine("a.txt"), HasSubstr("total 1"));
}

TEST(RunProgramTest, AProgramThatIsNotThereFailsTheTestByName) {
  TRunResult run;
  EXPECT_NONFATAL_FAILURE(run = RunProgram("/nonexistent/quillmoor-tool", {}, "/", {}),
                          "program not found: /nonexistent/quillmoor-tool");
  EXPECT_EQ(run.Status, -1);
}

}  // namespace
