// vexmo's options from a terminal user's side: what each command line prints, says and ends with,
// headless on the built-in PDF printer (and on a private CUPS server where a queue matters).
#include <gmock/gmock.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <optional>
#include <regex>
#include <thread>

#include "tests/frontend/VexmoRun.h"
#include "tests/support/PictureFile.h"
#include "tests/support/Polling.h"
#include "tests/support/XServer.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

// Three logical pages of numbered lines; 78 lines fill a page of the 7-point font.
std::string ThreePages() {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Blank lines, a tab and a form feed: each option that concerns them shows in pdftotext's text.
const std::string kSample = "alpha\n\n\n\nbeta\tgamma\fdelta\n";

class VexmoOptionTest : public VexmoTest {
 protected:
  void SetUp() override {
    VexmoTest::SetUp();
    File("sample.txt", kSample);
    File("three.txt", ThreePages());
    File("other.txt", "other text\n");
  }
  std::string SettingsText() const { return ReadFileBytes(Program.parent_path() / "vexmo.ini"); }
};

struct TOptionCase {
  const char* Name;
  std::vector<std::string> Settings;  // vexmo.ini besides the PDF folder
  std::vector<std::string> Args;      // run in the folder of sample.txt, three.txt, other.txt
  int Status;
  int PdfCount;
  std::vector<std::string> Shown = {};     // in the text of the first PDF
  std::vector<std::string> NotShown = {};  // nowhere in it
  std::string PageSize = {};               // of the first PDF, when given
  std::string Err = {};                    // part of standard error, when given
};

void PrintTo(const TOptionCase& c, std::ostream* out) {
  *out << c.Name;
}

class VexmoOptionTableTest : public VexmoOptionTest,
                             public ::testing::WithParamInterface<TOptionCase> {};

// Whatever a run with options prints, vexmo.ini is the same afterwards: the options are for this
// run only. (A plain run saves the options at its end, as it always has.)
TEST_P(VexmoOptionTableTest, PrintsWhatTheOptionsSayAndLeavesTheSettingsFileAlone) {
  const TOptionCase& c = GetParam();
  Settings(c.Settings);
  const std::string settings = SettingsText();
  const TRunResult run = Vexmo(c.Args);
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr(c.Err));
  if (c.Args.front().starts_with("-")) {
    EXPECT_EQ(SettingsText(), settings);
  }
  const auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), static_cast<std::size_t>(c.PdfCount));
  if (pdfs.empty()) return;
  const std::string text = PdfText(pdfs[0]);
  for (const std::string& part : c.Shown) EXPECT_THAT(text, HasSubstr(part));
  for (const std::string& part : c.NotShown) EXPECT_THAT(text, Not(HasSubstr(part)));
  if (!c.PageSize.empty()) {
    EXPECT_EQ(PdfPageSize(pdfs[0]), c.PageSize);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, VexmoOptionTableTest,
    ::testing::Values(
        // Without options: the settings file's way (and a check of the cases below).
        TOptionCase{"Plain",
                    {},
                    {"sample.txt"},
                    0,
                    1,
                    {"alpha\n\nbeta", "Page1"},
                    {"1\n2\n3\n", "Page2", "betagamma"},
                    "842 x 595 pts (A4)"},
        TOptionCase{"LineNumbers", {}, {"-n", "sample.txt"}, 0, 1, {"1\n2\n3\n4\n5\n"}, {}},
        TOptionCase{"NoLineNumbers",
                    {"[Option]", "PrintLineNumber=1"},
                    {"--no-line-numbers", "sample.txt"},
                    0,
                    1,
                    {"alpha"},
                    {"1\n2\n3\n"}},
        TOptionCase{"NoHeader",
                    {},
                    {"--no-header", "sample.txt"},
                    0,
                    1,
                    {"alpha"},
                    {"Page1", "sample.txt"}},
        TOptionCase{"Header",
                    {"[Option]", "PrintHeader=0"},
                    {"--header", "sample.txt"},
                    0,
                    1,
                    {"Page1", "sample.txt"}},
        TOptionCase{
            "SkipBlankLines", {}, {"--skip-blank-lines", "sample.txt"}, 0, 1, {"alpha\nbeta"}},
        TOptionCase{"FormFeed", {}, {"--form-feed", "sample.txt"}, 0, 1, {"Page2", "delta"}},
        TOptionCase{"NoFormFeed",
                    {"[Option]", "NewPageCharAvailable=1"},
                    {"--no-form-feed", "sample.txt"},
                    0,
                    1,
                    {"Page1"},
                    {"Page2"}},
        TOptionCase{"TabsDeleted", {}, {"-t", "0", "sample.txt"}, 0, 1, {"betagamma"}},
        TOptionCase{"Portrait",
                    {},
                    {"--portrait", "sample.txt"},
                    0,
                    1,
                    {"alpha"},
                    {},
                    "595 x 842 pts (A4)"},
        TOptionCase{"Landscape",
                    {"[Printer]", "poLandscape=0"},
                    {"--landscape", "sample.txt"},
                    0,
                    1,
                    {"alpha"},
                    {},
                    "842 x 595 pts (A4)"},
        TOptionCase{"PaperA3",
                    {},
                    {"--paper", "A3", "sample.txt"},
                    0,
                    1,
                    {"alpha"},
                    {},
                    "1191 x 842 pts (A3)"},
        TOptionCase{"PaperLetterPortrait",
                    {},
                    {"--paper=letter", "--portrait", "sample.txt"},
                    0,
                    1,
                    {"alpha"},
                    {},
                    "612 x 792 pts (letter)"},
        // Six pages at 14 points; the range's sheet is the one sheet printed.
        TOptionCase{"PageRange",
                    {},
                    {"--pages", "3-4", "-s", "14", "three.txt"},
                    0,
                    1,
                    {"Page3", "Page4"},
                    {"Page1", "Page2", "Page5", "line 1\n", "line 200"}},
        // A larger print font needs more pages for the same lines.
        TOptionCase{"FontSize", {}, {"-s", "14", "three.txt"}, 0, 1, {"Page5", "line 200"}},
        TOptionCase{
            "Packed", {}, {"--packed", "sample.txt", "other.txt"}, 0, 1, {"alpha", "other text"}},
        TOptionCase{"OneJobPerFile",
                    {"[Option]", "NextFileWithNewSheet=0"},
                    {"--one-job-per-file", "sample.txt", "other.txt"},
                    0,
                    2,
                    {"other text"},  // other.txt.pdf comes first by name
                    {"alpha"}},
        TOptionCase{"PdfPrinterByName", {}, {"-P", "Quillmoor PDF", "sample.txt"}, 0, 1, {"alpha"}},
        // The range begins after the document's end: nothing prints, and the user is told.
        TOptionCase{"PageRangeAfterTheEnd",
                    {},
                    {"--pages", "9-", "sample.txt"},
                    1,
                    0,
                    {},
                    {},
                    "",
                    "sample.txt: ページ範囲 9-999 にあたるページがありません（1 ページ）"},
        TOptionCase{"UnknownOption",
                    {},
                    {"--colour", "sample.txt"},
                    2,
                    0,
                    {},
                    {},
                    "",
                    "vexmo: unknown option: --colour"},
        TOptionCase{"TabOutOfRange",
                    {},
                    {"--tab", "21", "sample.txt"},
                    2,
                    0,
                    {},
                    {},
                    "",
                    "--tab takes a whole number in 0-20, not '21'\nTry 'vexmo --help'"},
        TOptionCase{
            "FontSizeOutOfRange", {}, {"-s", "1001", "sample.txt"}, 2, 0, {}, {}, "", "1-1000"},
        TOptionCase{"UnknownPrinter",
                    {},
                    {"-P", "NoSuchQueue", "sample.txt"},
                    1,
                    0,
                    {},
                    {},
                    "",
                    "「NoSuchQueue」(-P で指定)"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VexmoOptionTest, AFileNamedLikeAnOptionPrintsAfterDoubleDash) {
  File("--help", "the file called help\n");
  const TRunResult run = Vexmo({"-n", "--", "--help"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(PdfTitle(Pdfs()[0]), "--help");
  EXPECT_THAT(PdfText(Pdfs()[0]), HasSubstr("the file called help"));
  EXPECT_THAT(run.Out, Not(HasSubstr("Usage")));
}

TEST_F(VexmoOptionTest, FramesFollowTheOption) {
  ASSERT_EQ(Vexmo({"--no-frame", "sample.txt"}).Status, 0);
  ASSERT_EQ(Pdfs().size(), 1u);
  const long unframed = DarkPixels(Pdfs()[0], Scratch.Path());
  fs::remove(Pdfs()[0]);
  Settings({"[Option]", "PrintFrameLine=0"});
  ASSERT_EQ(Vexmo({"--frame", "sample.txt"}).Status, 0);
  ASSERT_EQ(Pdfs().size(), 1u);
  const long framed = DarkPixels(Pdfs()[0], Scratch.Path());
  EXPECT_GT(unframed, 0);
  // The two frames of a logical page run around it: hundreds of pixels even at 30 dpi.
  EXPECT_GT(framed, unframed + 500);
}

TEST_F(VexmoOptionTest, TheFontOptionChoosesThePrintFont) {
  ASSERT_EQ(Vexmo({"-f", "IPAGothic", "sample.txt"}).Status, 0);
  ASSERT_EQ(Pdfs().size(), 1u);
  const std::string fonts =
      RunProgram("/usr/bin/pdffonts", {Pdfs()[0].string()}, Files, {{"PATH", "/usr/bin:/bin"}}).Out;
  EXPECT_THAT(fonts, HasSubstr("IPAGothic"));
  EXPECT_THAT(fonts, Not(HasSubstr("IPAMincho")));
}

TEST_F(VexmoOptionTest, HelpAndVersionSpeakTheLocalesLanguage) {
  const TRunResult english = Vexmo({"--help"});
  EXPECT_EQ(english.Status, 0);
  EXPECT_THAT(english.Out, HasSubstr("Usage: vexmo [OPTION]... [FILE]..."));
  EXPECT_THAT(english.Out, HasSubstr("--list-printers"));
  EXPECT_EQ(english.Err, "");

  Environment["LANG"] = "ja_JP.UTF-8";
  const TRunResult japanese = Vexmo({"-h"});
  EXPECT_EQ(japanese.Status, 0);
  EXPECT_THAT(japanese.Out, HasSubstr("使い方: vexmo [オプション]... [ファイル]..."));
  EXPECT_THAT(japanese.Out, HasSubstr("行番号を印刷する"));
  const TRunResult error = Vexmo({"-t", "30", "sample.txt"});
  EXPECT_EQ(error.Status, 2);
  EXPECT_THAT(error.Err, HasSubstr("--tab には 0-20 の整数を指定してください"));

  const TRunResult version = Vexmo({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_THAT(version.Out, testing::MatchesRegex("vexmo \\(Quillmoor\\) [0-9.]+\nQt .*CUPS .*\n"));
  EXPECT_TRUE(Pdfs().empty());
}

TEST_F(VexmoOptionTest, WithoutCupsThePdfPrinterIsListedAsTheDefaultWithItsPapers) {
  const TRunResult run = Vexmo({"--list-printers"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "Quillmoor PDF\tdefault\tA3, A4, A5, JIS B4, JIS B5, Letter / ANSI A, Legal\n");
}

class VexmoShellTest : public VexmoOptionTest {
 protected:
  TRunResult Sh(const std::string& script) {
    return RunProgram("/bin/sh", {"-c", script, Program.string()}, Files, Environment);
  }
};

TEST_F(VexmoShellTest, StandardInputPrintsUnderItsTitle) {
  const TRunResult run = Sh("printf 'piped line\\n' | \"$0\" -");
  EXPECT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_EQ(Pdfs()[0].filename(), "stdin.pdf");
  EXPECT_THAT(PdfText(Pdfs()[0]), HasSubstr("piped line"));
  fs::remove(Pdfs()[0]);

  // Between files, in their order; the title is the header's.
  const TRunResult titled =
      Sh("printf 'diff text\\n' | \"$0\" --packed --title 'git diff' sample.txt - other.txt");
  EXPECT_EQ(titled.Status, 0) << titled.Err;
  ASSERT_EQ(Pdfs().size(), 1u);
  const std::string text = PdfText(Pdfs()[0]);
  EXPECT_THAT(text, HasSubstr("git diff"));
  EXPECT_LT(text.find("alpha"), text.find("diff text"));
  EXPECT_LT(text.find("diff text"), text.find("other text"));
}

// Standard input that is not text gets the question a file gets: No without a display, Yes
// with -y.
TEST_F(VexmoShellTest, StandardInputThatIsNotTextIsAskedAboutAndYesPrintsIt) {
  const std::string binary = "printf '\\001\\002\\003\\004\\005binary' | ";
  const TRunResult refused = Sh(binary + "\"$0\" -");
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr("stdin\r\nはバイナリファイルの可能性が有ります"));
  EXPECT_THAT(refused.Err, HasSubstr("自動応答: いいえ"));
  EXPECT_TRUE(Pdfs().empty());

  const TRunResult yes = Sh(binary + "\"$0\" -y -");
  EXPECT_EQ(yes.Status, 0) << yes.Err;
  EXPECT_EQ(yes.Err, "");
  ASSERT_EQ(Pdfs().size(), 1u);
  EXPECT_THAT(PdfText(Pdfs()[0]), HasSubstr("binary"));
}

TEST_F(VexmoShellTest, OutputToStandardOutputIsAPdfAndNothingElse) {
  const TRunResult run = Sh("\"$0\" -o - three.txt sample.txt | pdfinfo -");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("Title:           vexmo"));
  EXPECT_THAT(run.Out, testing::ContainsRegex("Pages: +2\n"));  // packed: 3 + 1 pages on 2 sheets
  EXPECT_TRUE(Pdfs().empty());

  const TRunResult piped = Sh("printf 'from a pipe\\n' | \"$0\" -o - - | pdftotext - -");
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_THAT(piped.Out, HasSubstr("from a pipe"));
  EXPECT_THAT(piped.Out, HasSubstr("stdin"));
}

TEST_F(VexmoOptionTest, OutputFileIsReplacedAndTheFolderStaysEmpty) {
  WriteFileBytes(Files / "out.pdf", "an older file\n");
  const TRunResult run = Vexmo({"-o", "out.pdf", "sample.txt"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "PDF: " + (Files / "out.pdf").string() + "\n");
  EXPECT_EQ(PdfTitle(Files / "out.pdf"), "sample.txt");
  EXPECT_THAT(PdfText(Files / "out.pdf"), HasSubstr("alpha"));
  EXPECT_TRUE(Pdfs().empty());

  // Nothing printed, nothing replaced.
  const TRunResult missing = Vexmo({"-o", "out.pdf", "gone.txt"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(PdfTitle(Files / "out.pdf"), "sample.txt");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Files)) ++entries;
  EXPECT_EQ(entries, 4u);  // sample.txt, three.txt, other.txt, out.pdf: no temporary file left
}

// The completion script as bash loads it from share/bash-completion/completions: what it offers
// for the words typed so far.
class VexmoCompletionTest : public VexmoOptionTest {
 protected:
  std::string Complete(const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& word : words) array += " '" + word + "'";
    const std::string script = "source \"$0\" && complete -p vexmo && COMP_WORDS=(" + array +
                               ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                               " && _vexmo && printf '%s\\n' \"${COMPREPLY[@]}\"";
    const std::string completion =
        std::string(QUILLMOOR_SOURCE_DIR) + "/frontend/vexmo.bash-completion";
    Environment["PATH"] = Program.parent_path().string() + ":" + Environment["PATH"];
    const TRunResult run = RunProgram("/bin/bash", {"-c", script, completion}, Files, Environment);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::string registered = "complete -o filenames -F _vexmo vexmo\n";
    EXPECT_TRUE(run.Out.starts_with(registered)) << run.Out;
    return run.Out.substr(std::min(run.Out.size(), registered.size()));
  }
};

TEST_F(VexmoCompletionTest, OptionsValuesPrintersAndFilesAreOffered) {
  File("--help", "a file\n");
  EXPECT_EQ(Complete({"vexmo", "--li"}), "--list-printers\n--line-numbers\n");
  EXPECT_EQ(Complete({"vexmo", "--paper", "L"}), "Letter\nLegal\n");
  EXPECT_EQ(Complete({"vexmo", "-P", "Quill"}), "Quillmoor PDF\n");
  EXPECT_EQ(Complete({"vexmo", "oth"}), "other.txt\n");
  EXPECT_EQ(Complete({"vexmo", "-n", "--", "--he"}), "--help\n");
}

// The manual page renders without a warning and tells of every option the help text lists.
TEST(VexmoManualPageTest, RendersCleanlyAndCoversEveryOption) {
  if (!fs::exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  const std::string page = std::string(QUILLMOOR_SOURCE_DIR) + "/frontend/vexmo.1";
  const std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"},
                                                          {"LANG", "C.UTF-8"}};
  const TRunResult rendered =
      RunProgram("/usr/bin/groff", {"-man", "-Tascii", "-P-cbu", "-ww", page},
                 fs::temp_directory_path(), environment);
  EXPECT_EQ(rendered.Status, 0);
  EXPECT_EQ(rendered.Err, "");
  const TRunResult help =
      RunProgram(QUILLMOOR_VEXMO, {"--help"}, fs::temp_directory_path(), environment);
  const std::regex option("--[a-z][a-z-]+");
  int options = 0;
  for (std::sregex_iterator it(help.Out.begin(), help.Out.end(), option), end; it != end;
       ++it, ++options)
    EXPECT_THAT(rendered.Out, HasSubstr(it->str()));
  EXPECT_GT(options, 20);
  if (fs::exists("/usr/bin/man")) {
    const TRunResult man = RunProgram("/usr/bin/man", {"--warnings", "-l", page},
                                      fs::temp_directory_path(), environment);
    EXPECT_EQ(man.Status, 0);
    EXPECT_EQ(man.Err, "");
    EXPECT_THAT(man.Out, HasSubstr("--list-printers"));
  }
}

// --preview shows a window, so without a display to show it on the command line is wrong.
TEST_F(VexmoOptionTest, PreviewWithoutADisplayIsAUsageError) {
  const struct {
    std::optional<std::string> display;
    std::string error;
  } cases[] = {
      {std::nullopt,
       "vexmo: --preview needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      // Nothing answers there (the stale display of a remote shell).
      {":97", "vexmo: --preview cannot show its window: the display cannot be opened"},
  };
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X97")) << "display :97 must be free";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display.value_or("no display"));
    if (c.display) Environment["DISPLAY"] = *c.display;
    const TRunResult run = Vexmo({"--preview", "sample.txt"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_THAT(run.Err, HasSubstr(c.error + "\nTry 'vexmo --help'"));
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(Pdfs().empty());
  }
}

// vexmo --preview on a private X server with a window manager, as a user at a desktop runs it: the
// preview window's keys print or cancel as its buttons do. Screenshots of the window are kept in
// the build tree for a person to look at.
struct TPreviewCase {
  const char* Name;
  std::string Command;  // a shell command; "$0" is vexmo
  std::string Key;      // typed into the preview window, as xdotool names it
  int Status;
  std::vector<std::string> Pdfs;   // the PDFs written: in the PDF folder, or a path of the files
  std::vector<std::string> Shown;  // in the text of the first PDF
  std::string Err = {};
};

void PrintTo(const TPreviewCase& c, std::ostream* out) {
  *out << c.Name;
}

class VexmoPreviewTest : public VexmoOptionTest,
                         public ::testing::WithParamInterface<TPreviewCase> {
 protected:
  void SetUp() override {
    VexmoOptionTest::SetUp();
    ASSERT_FALSE(Server.Display().empty());
    Environment["DISPLAY"] = Server.Display();
    // Japanese text with a header, line numbers, a tab and a line that wraps.
    std::string japanese;
    for (int i = 1; i <= 120; ++i)
      japanese += "第" + std::to_string(i) + "行\tテキストを二段で印刷します。ASCII and 日本語" +
                  (i % 10 == 0 ? std::string(40, '-') + "折り返しのある長い行です" : "") + "\n";
    File("日本語.txt", japanese);
    Manager.emplace(Server.Display(), Scratch.Path());
    ASSERT_TRUE(Manager->Running());
  }
  // What an X client on the display writes on standard output.
  std::string X(const std::vector<std::string>& command) {
    return RunProgram("/usr/bin/" + command[0], {command.begin() + 1, command.end()}, Files,
                      {{"PATH", "/usr/bin:/bin"}, {"DISPLAY", Server.Display()}}, 30)
        .Out;
  }
  // Runs `command`; once the preview window shows its sheet, keeps a screenshot of it named
  // `screenshot` and types `key` into it.
  TRunResult Preview(const std::string& command, const std::string& key,
                     const std::string& screenshot) {
    TRunResult run;
    std::thread program([&] {
      run = RunProgram("/bin/sh", {"-c", command, Program.string()}, Files, Environment);
    });
    std::string window;
    const bool shown = PollUntil([&] {
      window = X({"xdotool", "search", "--onlyvisible", "--name", "^印刷プレビュー$"});
      return !window.empty();
    });
    EXPECT_TRUE(shown) << "no preview window";
    if (shown) {
      window = window.substr(0, window.find('\n'));
      X({"xdotool", "windowactivate", "--sync", window});
      EXPECT_TRUE(PollUntil([&] { return SheetShown(window, screenshot); })) << screenshot;
      // A key typed while the window manager is still handing the focus over is lost: the key
      // is typed again while the window stays.
      const auto gone = [&] {
        return X({"xdotool", "search", "--onlyvisible", "--name", "^印刷プレビュー$"}).empty();
      };
      bool closed = false;
      for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        X({"xdotool", "windowactivate", "--sync", window});
        X({"xdotool", "key", "--clearmodifiers", key});
        closed = PollUntil(gone, std::chrono::seconds(10));
      }
      EXPECT_TRUE(closed) << "the window did not take " << key;
    }
    program.join();
    return run;
  }
  // Keeps a picture of `window` as `name`.png; true once a sheet (a white area of at least a
  // fifth of the window) shows in it.
  bool SheetShown(const std::string& window, const std::string& name) {
    const TPictureFile picture(QUILLMOOR_SCREENSHOT_DIR, name + ".png");
    X({"import", "-window", window, picture.Path().string()});
    const QImage image(QString::fromStdString(picture.Path().string()));
    long white = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) white += image.pixel(x, y) == 0xffffffff;
    return !image.isNull() && white * 5 > static_cast<long>(image.width()) * image.height();
  }

  TXvfb Server{"1280x1024x24"};
  std::optional<TJwm> Manager;
};

TEST_P(VexmoPreviewTest, TheWindowsKeysPrintOrCancelTheRequest) {
  const TPreviewCase& c = GetParam();
  const TRunResult run = Preview(c.Command, c.Key, std::string("preview_") + c.Name);
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr(c.Err));
  std::vector<fs::path> pdfs = Pdfs();
  if (fs::exists(Files / "out.pdf")) pdfs.push_back(Files / "out.pdf");
  std::vector<std::string> names;
  std::string text;
  for (const fs::path& pdf : pdfs) {
    names.push_back(pdf.filename().string());
    text += PdfText(pdf);
  }
  EXPECT_EQ(names, c.Pdfs);
  for (const std::string& part : c.Shown) EXPECT_THAT(text, HasSubstr(part));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, VexmoPreviewTest,
    ::testing::Values(
        // One job per file, as a print of the two would give.
        TPreviewCase{"PrintJapanese",
                     "\"$0\" --preview -n 日本語.txt three.txt",
                     "ctrl+p",
                     0,
                     {"three.txt.pdf", "日本語.txt.pdf"},
                     {"line 200", "第1行", "第120行", "折り返し"}},
        TPreviewCase{"Cancel",
                     "\"$0\" --preview three.txt",
                     "Escape",
                     1,
                     {},
                     {},
                     "vexmo: the preview was closed; nothing was printed\n"},
        // Standard input is read once, for the window and for the PDF the print writes.
        TPreviewCase{"StandardInputToAnOutputFile",
                     "printf 'piped line\\n' | \"$0\" --preview -o out.pdf --title piped -",
                     "ctrl+p",
                     0,
                     {"out.pdf"},
                     {"piped line", "piped", "Page1"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Through a private CUPS server (root only), whose queue QmPdf is the default.
class VexmoCupsOptionTest : public VexmoOptionTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
    VexmoOptionTest::SetUp();
    StartPrivateCupsd();
  }
  void TearDown() override { StopPrivateCupsd(); }
  std::string Jobs() {
    return RunProgram("/usr/bin/lpstat", {"-W", "all", "-o"}, Scratch.Path(), Environment).Out;
  }
};

TEST_F(VexmoCupsOptionTest, QueuesAreListedWithTheDefaultMarkAndTheirPapers) {
  const TRunResult run = Vexmo({"--list-printers"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, testing::ContainsRegex("(^|\n)QmPdf\tdefault\t[^\n]*A4"));
  EXPECT_THAT(run.Out, HasSubstr("\nQuillmoor PDF\t\tA3, A4"));
}

TEST_F(VexmoCupsOptionTest, ThePdfPrinterOrAnOutputFileIsChosenOverTheDefaultQueue) {
  const TRunResult named = Vexmo({"-P", "Quillmoor PDF", "sample.txt"});
  EXPECT_EQ(named.Status, 0) << named.Err;
  EXPECT_EQ(Pdfs().size(), 1u);
  const TRunResult output = Vexmo({"-o", "out.pdf", "sample.txt"});
  EXPECT_EQ(output.Status, 0) << output.Err;
  EXPECT_THAT(PdfText(Files / "out.pdf"), HasSubstr("alpha"));
  EXPECT_EQ(Jobs(), "");

  const TRunResult missing = Vexmo({"-P", "NoSuchQueue", "sample.txt"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_THAT(missing.Err, HasSubstr("「NoSuchQueue」(-P で指定): キューがありません"));
  EXPECT_EQ(Jobs(), "");
}

}  // namespace
