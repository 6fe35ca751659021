/*
 * Runs print requests against a fake spooler and compares the jobs, sheets, header texts and
 * dialogs it records with the expected ones. A test writes its input to the scratch folder, sets
 * the print options, calls PrintFiles or PrintText, and then reads the outcome back from the
 * recorded calls. Those calls and the dialogs pile up over several requests, so a test clears them
 * in between or counts the total. Options and application hooks are shared by the whole process
 * and must be set before the request that is to see them. Two logical pages share a sheet, so five
 * pages take three sheets.
 */
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "jobs/PrintJobs.h"
#include "tests/jobs/JobsFixture.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Requests of files: job titles, document titles, sheet counts

struct TFileListCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* Name;
  // File name and its number of logical pages; 0 for a file that does not exist.
  std::vector<std::pair<std::string, int>> Files;
  // True gives each loaded file a job under its own name. False puts all of them into one job
  // titled vexmo, even when the list holds a single path.
  bool OneJobPerFile;
  // The value PrintFiles returns, which leaves out the sheets of dropped jobs: with nothing loaded
  // it is 0, although the spooler saw one sheet begun.
  int Sheets;
  // Members left out of an entry are false: {"a.txt", 1, true} ended normally, while {"vexmo", 1,
  // false, true} began one sheet and was then aborted.
  std::vector<TSpooledJob> Jobs;
  std::vector<std::string> DocumentTitles;  // as the headers show them, one per page
};

// googletest finds this by argument lookup, so it has to stay in the namespace of the type.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const TFileListCase& c, std::ostream* out) {
  *out << c.Name;
}

// JobsTest is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FileListTest : public JobsTest, public ::testing::WithParamInterface<TFileListCase> {};

TEST_P(FileListTest, TitlesJobsAndSheets) {
  const TFileListCase& c = GetParam();
  std::vector<std::string> paths, missing;
  for (const auto& [name, pages] : c.Files) {
    // A file of 0 pages is not written; only its path is made. Pages(3) gives 2 * 75 + 3 = 153
    // lines, so the third page is only begun.
    paths.push_back(pages > 0 ? File(name, Pages(pages)) : Missing(name));
    // Kept in the order of the request, which the comparisons with notPrinted and with the dialogs
    // below depend on.
    if (pages == 0) missing.push_back(paths.back());
  }
  std::vector<std::string> notPrinted;
  EXPECT_EQ(PrintFiles(paths, c.OneJobPerFile, &notPrinted), c.Sheets);
  EXPECT_EQ(Jobs(), c.Jobs);
  EXPECT_EQ(notPrinted, missing);

  std::vector<std::string> titles;
  // The header bands hold page labels as well as titles, so titles are picked by their ending. A
  // case whose file is not named .txt would find no titles here.
  for (const std::string& text : HeaderTexts())
    if (text.ends_with(".txt")) titles.push_back(text);
  EXPECT_EQ(titles, c.DocumentTitles);

  // Each missing file is warned about once, with its path.
  ASSERT_EQ(Dialogs.size(), missing.size());
  // The dialogs are indexed by the position among the missing files. The ASSERT before the loop
  // keeps the index within range when fewer dialogs appeared.
  for (std::size_t i = 0; i < missing.size(); ++i) {
    EXPECT_EQ(Dialogs[i].Text, missing[i] + " は存在しません");
    EXPECT_EQ(Dialogs[i].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(Dialogs[i].Buttons, mbOK);
  }
}

// The two one-page files show what packing changes: in one job they share a sheet, in a job each
// they take two. In the last case a.txt fills sheet 1 and the left of sheet 2, and b.txt ends on
// the left of sheet 3.
INSTANTIATE_TEST_SUITE_P(
    Requests, FileListTest,
    ::testing::Values(
        TFileListCase{"ThreePagesAlone",
                      {{"three.txt", 3}},
                      true,
                      2,
                      {{"three.txt", 2, true}},
                      {"three.txt", "three.txt", "three.txt"}},
        TFileListCase{"OnePathPackedIsNamedVexmo",
                      {{"three.txt", 3}},
                      false,
                      2,
                      {{"vexmo", 2, true}},
                      {"three.txt", "three.txt", "three.txt"}},
        TFileListCase{"TwoOnePageFilesPacked",
                      {{"a.txt", 1}, {"b.txt", 1}},
                      false,
                      1,
                      {{"vexmo", 1, true}},
                      {"a.txt", "b.txt"}},
        TFileListCase{"TwoOnePageFilesOneJobEach",
                      {{"a.txt", 1}, {"b.txt", 1}},
                      true,
                      2,
                      {{"a.txt", 1, true}, {"b.txt", 1, true}},
                      {"a.txt", "b.txt"}},
        TFileListCase{"MissingFileBetweenTwo",
                      {{"a.txt", 1}, {"gone.txt", 0}, {"b.txt", 1}},
                      true,
                      2,
                      {{"a.txt", 1, true}, {"b.txt", 1, true}},
                      {"a.txt", "b.txt"}},
        // The job is dropped: a blank sheet would carry nothing of any document.
        TFileListCase{"PackedWithNothingLoaded",
                      {{"gone.txt", 0}, {"lost.txt", 0}},
                      false,
                      0,
                      {{"vexmo", 1, false, true}},
                      {}},
        // A packed document continues on the next free half: b starts on the right of sheet 2.
        TFileListCase{"PackedDocumentsFollowOnTheNextHalf",
                      {{"a.txt", 3}, {"b.txt", 2}},
                      false,
                      3,
                      {{"vexmo", 3, true}},
                      {"a.txt", "a.txt", "a.txt", "b.txt", "b.txt"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// No sheet for nothing: the sheets that come out, and the count, carry something of a document

// `pages` logical pages filled to their last line.
std::string FullPages(int pages) {
  std::string text;
  // The text stops right at a page end: FullPages(2) is 150 lines, the last one closed by CR LF
  // like the others. That final line break must not open a third page, which Pages, ending three
  // lines into a page, could not show.
  for (int i = 1; i <= pages * kLinesPerPage; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The cases name the members they set. They must follow the order of declaration, and members left
// out take the defaults given here.
struct TSheetCase {
  const char* Name;
  // The text is spelled out instead of a page count, because these cases turn on the exact place
  // where it ends.
  std::vector<std::pair<std::string, std::string>> Files;  // name and text
  bool OneJobPerFile = true;
  // Copied to NewPageCharAvailable; a case whose text relies on "\f" to end a page has to set it.
  bool FormFeeds = false;
  int PageMin = 1;
  // Without a default of its own it is 0 when a case omits it, which would then expect nothing to
  // be printed.
  int Sheets;
  std::vector<TSpooledJob> Jobs;
  std::vector<std::string> PageLabels;
};

void PrintTo(const TSheetCase& c, std::ostream* out) {
  *out << c.Name;
}

class SheetCountTest : public JobsTest, public ::testing::WithParamInterface<TSheetCase> {};

// The return value, the spooler's record and the page labels are checked separately, since each
// can go wrong alone: an extra blank sheet would show in the job but not in the labels.
TEST_P(SheetCountTest, OnlySheetsThatCarryAPageArePrintedAndCounted) {
  const TSheetCase& c = GetParam();
  // SetUp has reset the options before this case, so values set by an earlier case do not reach
  // it.
  PrintOptions().NewPageCharAvailable = c.FormFeeds;
  PrintOptions().SetPageMin(c.PageMin);
  std::vector<std::string> paths;
  for (const auto& [name, text] : c.Files) paths.push_back(File(name, text));
  EXPECT_EQ(PrintFiles(paths, c.OneJobPerFile), c.Sheets);
  EXPECT_EQ(Jobs(), c.Jobs);
  EXPECT_EQ(PageLabels(), c.PageLabels);
}

// Four full pages are 300 lines and must give two sheets, not a third for the text's end. An empty
// file still gives one sheet labelled Page1. In a packed job the labels begin again at Page1 for
// each document, so two one-page files expect Page1 twice.
INSTANTIATE_TEST_SUITE_P(
    Requests, SheetCountTest,
    ::testing::Values(TSheetCase{.Name = "OnePageFull",
                                 .Files = {{"one.txt", FullPages(1)}},
                                 .Sheets = 1,
                                 .Jobs = {{"one.txt", 1, true}},
                                 .PageLabels = {"Page1"}},
                      TSheetCase{.Name = "TwoPagesFull",
                                 .Files = {{"two.txt", FullPages(2)}},
                                 .Sheets = 1,
                                 .Jobs = {{"two.txt", 1, true}},
                                 .PageLabels = {"Page1", "Page2"}},
                      TSheetCase{.Name = "TwoPagesFullAndAFormFeed",
                                 .Files = {{"two.txt", FullPages(2) + "\f"}},
                                 .FormFeeds = true,
                                 .Sheets = 1,
                                 .Jobs = {{"two.txt", 1, true}},
                                 .PageLabels = {"Page1", "Page2"}},
                      TSheetCase{.Name = "FourPagesFull",
                                 .Files = {{"four.txt", FullPages(4)}},
                                 .Sheets = 2,
                                 .Jobs = {{"four.txt", 2, true}},
                                 .PageLabels = {"Page1", "Page2", "Page3", "Page4"}},
                      TSheetCase{.Name = "EmptyFile",
                                 .Files = {{"empty.txt", ""}},
                                 .Sheets = 1,
                                 .Jobs = {{"empty.txt", 1, true}},
                                 .PageLabels = {"Page1"}},
                      // The second document takes the right half the first one left free.
                      TSheetCase{.Name = "PackedFirstEndsAtAPageEnd",
                                 .Files = {{"a.txt", FullPages(1)}, {"b.txt", "beta"}},
                                 .OneJobPerFile = false,
                                 .Sheets = 1,
                                 .Jobs = {{"vexmo", 1, true}},
                                 .PageLabels = {"Page1", "Page1"}},
                      TSheetCase{.Name = "PackedFirstEndsWithAFormFeed",
                                 .Files = {{"a.txt", "alpha\f"}, {"b.txt", "beta"}},
                                 .OneJobPerFile = false,
                                 .FormFeeds = true,
                                 .Sheets = 1,
                                 .Jobs = {{"vexmo", 1, true}},
                                 .PageLabels = {"Page1", "Page1"}},
                      // The range begins after the document's last page: nothing of it is printed.
                      TSheetCase{.Name = "RangeAfterTheDocument",
                                 .Files = {{"one.txt", "x"}},
                                 .PageMin = 3,
                                 .Sheets = 0,
                                 .Jobs = {{"one.txt", 1, false, true}},
                                 .PageLabels = {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// An empty text still counts as one logical page. The two rectangles belong to that page alone, so
// nothing is framed on the unused half of the sheet.
TEST_F(JobsTest, EmptyTextPrintsOneSheetWithFrameAndHeader) {
  EXPECT_EQ(PrintText("clip", ""), 1);
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"clip", 1, true}}));
  EXPECT_EQ(Fake->Recorder.Of(TCallKind::Rectangle).size(), 2u);  // header band and frame
  const std::vector<std::string> headers = HeaderTexts();
  // The title is drawn before the other header texts, which is why the first one is compared.
  EXPECT_EQ(headers.front(), "clip");
  EXPECT_EQ(PageLabels(), std::vector<std::string>{"Page1"});
}

TEST_F(JobsTest, TitlesAreTheFileNamePartInShiftJis) {
  const std::string path = File("日本語.txt", "x");
  EXPECT_EQ(PrintFiles({path}, true), 1);
  // Written as bytes because the job title and the header are expected in Shift_JIS, not in the
  // encoding of this source. The full stop ends the last hex escape; a hex digit there would be
  // read as part of it.
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea.txt";
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{sjis, 1, true}}));
  EXPECT_EQ(HeaderTexts().front(), sjis);
}

// ---------------------------------------------------------------------------------------------
// The page range

TEST_F(JobsTest, PageRangeAppliesToRequestsOfOneDocumentOnly) {
  // The minimum is above the maximum here, and pages 2 and 3 are still expected: the two limits
  // work as a range in either order.
  PrintOptions().SetPageMin(3);
  PrintOptions().SetPageMax(2);
  const std::string five = File("five.txt", Pages(5));

  // One sheet is enough because the halves are filled by the pages that print. In the whole
  // document pages 2 and 3 would lie on different sheets.
  EXPECT_EQ(PrintFiles({five}, true), 1);
  EXPECT_EQ(PageLabels(), (std::vector<std::string>{"Page2", "Page3"}));

  // Two paths make two documents, even when one of them does not load.
  Fake->Recorder.Calls.clear();
  // The number of paths asked for decides, not the number that load. The range is ignored, so all
  // five pages come out on three sheets.
  EXPECT_EQ(PrintFiles({five, Missing("gone.txt")}, true), 3);
  EXPECT_EQ(PageLabels(), (std::vector<std::string>{"Page1", "Page2", "Page3", "Page4", "Page5"}));

  // A text after a request of several files is one document again.
  Fake->Recorder.Calls.clear();
  // Guards against the several-file state staying behind after the request: the range of 2 to 3
  // must apply again.
  EXPECT_EQ(PrintText("t", Pages(5)), 1);
  EXPECT_EQ(PageLabels(), (std::vector<std::string>{"Page2", "Page3"}));
}

// A range that begins after the document's end prints nothing: the user hears of it, and the
// file counts as not printed, in a job of its own or packed alone.
TEST_F(JobsTest, ARangeAfterTheDocumentIsToldAndCountsAsNotPrinted) {
  // The upper limit keeps its default, which is why the message below shows 7-999.
  PrintOptions().SetPageMin(7);
  const std::string two = File("two.txt", Pages(2));
  for (const bool oneJobPerFile : {true, false}) {
    SCOPED_TRACE(oneJobPerFile);
    // Emptied for each pass so that the index 0 below is this pass's message. The recorded calls
    // are left to grow on purpose, for the count of jobs at the end.
    Dialogs.clear();
    std::vector<std::string> notPrinted;
    EXPECT_EQ(PrintFiles({two}, oneJobPerFile, &notPrinted), 0);
    EXPECT_EQ(notPrinted, std::vector<std::string>{two});
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Text, "two.txt: ページ範囲 7-999 にあたるページがありません（2 ページ）");
    EXPECT_EQ(Dialogs[0].Type, TMsgDlgType::mtWarning);
  }
  Dialogs.clear();
  // PrintText has no list of unprinted files, so the return value of 0 and the warning are what
  // its caller gets.
  EXPECT_EQ(PrintText("clip", "x"), 0);
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_TRUE(Dialogs[0].Text.starts_with("clip: ページ範囲 7-999")) << Dialogs[0].Text;
  // Every job was dropped: no blank sheet came out.
  ASSERT_EQ(Jobs().size(), 3u);
  for (const TSpooledJob& job : Jobs()) EXPECT_TRUE(job.Aborted && !job.Ended) << job;
}

// ---------------------------------------------------------------------------------------------
// Loading the files

class BinaryQuestionTest : public JobsTest, public ::testing::WithParamInterface<TModalResult> {};

TEST_P(BinaryQuestionTest, PrintsTheFileOnlyOnYesAndGoesOnWithTheNext) {
  // Set before the request, since the question is answered while PrintFiles runs.
  Answer = GetParam();
  // The letters are added separately because a, b and c are hex digits: written in one literal
  // they would become part of the escape \x03.
  const std::string binary = File("bin.dat", std::string("\x01\x02\x03", 3) + "abc");
  const std::string text = File("next.txt", "plain");
  std::vector<std::string> notPrinted;

  const int sheets = PrintFiles({binary, text}, true, &notPrinted);

  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Text, binary + "\r\nはバイナリファイルの可能性が有ります\r\n印刷しますか？");
  EXPECT_EQ(Dialogs[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Dialogs[0].Buttons, mbYesNo);
  std::vector<std::string> body;
  // Whatever is not drawn at the header's height is taken as text of the documents.
  for (const TRecordedCall& call : Fake->Recorder.Of(TCallKind::TextOut))
    if (call.Y != kHeaderY) body.push_back(call.Text);
  // On yes both files print, and the three control bytes show as three blanks before abc. On no
  // the binary file gets no job at all and is listed as not printed, while the next file prints as
  // usual.
  if (Answer == mrYes) {
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(Jobs().front().Title, "bin.dat");
    EXPECT_EQ(body, (std::vector<std::string>{"   abc", "plain"}));  // control bytes as blanks
    EXPECT_TRUE(notPrinted.empty());
  } else {
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"next.txt", 1, true}}));
    EXPECT_EQ(body, std::vector<std::string>{"plain"});
    EXPECT_EQ(notPrinted, std::vector<std::string>{binary});
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, BinaryQuestionTest, ::testing::Values(mrYes, mrNo),
                         [](const auto& info) { return info.param == mrYes ? "Yes" : "No"; });

// Runs in a current folder of its own and goes back afterwards.
class CurrentFolderTest : public JobsTest {
 protected:
  // The folder is changed back first, because the scratch folder goes away with the fixture and
  // later tests would be left in a folder that no longer exists. An override must call the base
  // version, which closes the printers.
  void TearDown() override {
    EXPECT_EQ(::chdir(Previous.c_str()), 0);
    JobsTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
  // failed but runs on.
  void ChangeTo(const std::filesystem::path& folder) { ASSERT_EQ(::chdir(folder.c_str()), 0); }
  // Read while the fixture is constructed, before a test body can change the folder.
  std::filesystem::path Previous = std::filesystem::current_path();
};

TEST_F(CurrentFolderTest, RelativePathsAreTakenFromTheCurrentFolder) {
  File("sub/rel.txt", "relative");
  ChangeTo(Scratch.Path());
  std::vector<std::string> notPrinted;

  EXPECT_EQ(PrintFiles({"sub/rel.txt", "gone.txt"}, true, &notPrinted), 1);

  // The header and the job show the file-name part of the path as listed.
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"rel.txt", 1, true}}));
  EXPECT_EQ(HeaderTexts().front(), "rel.txt");
  ASSERT_EQ(Dialogs.size(), 1u);
  // The message shows the full path, built from the current folder, whereas notPrinted returns the
  // path just as the caller listed it.
  EXPECT_EQ(Dialogs[0].Text, Scratch.Path().string() + "/gone.txt は存在しません");
  EXPECT_EQ(notPrinted, std::vector<std::string>{"gone.txt"});
}

// Joining the folder "/" and a name with a slash between them would give
// "//quillmoor-no-such-file".
TEST_F(CurrentFolderTest, TheRootGetsNoSecondSlash) {
  ChangeTo("/");
  PrintFiles({"quillmoor-no-such-file"}, true);
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Text, "/quillmoor-no-such-file は存在しません");
}

TEST_F(JobsTest, AFolderOrAPipeIsNoFileToPrint) {
  const std::filesystem::path folder = Scratch.Path() / "folder";
  std::filesystem::create_directory(folder);
  const std::filesystem::path pipe = Scratch.Path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::vector<std::string> notPrinted;

  // A pipe would make the reader wait for a writer forever. Nothing loads, so nothing prints.
  EXPECT_EQ(PrintFiles({folder.string(), pipe.string()}, false, &notPrinted), 0);
  // As when all files are missing, the shared job had already begun a sheet and is aborted.
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"vexmo", 1, false, true}}));

  ASSERT_EQ(Dialogs.size(), 2u);
  EXPECT_EQ(Dialogs[0].Text, folder.string() + " は存在しません");
  EXPECT_EQ(Dialogs[1].Text, pipe.string() + " は存在しません");
  EXPECT_EQ(notPrinted.size(), 2u);
}

TEST_F(JobsTest, AnUnreadableFileIsSkippedAfterTheReadersOwnMessage) {
  // File permissions do not hold root back, so the file would load and the expected message would
  // not appear.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string locked = File("locked.txt", "secret");
  // Taking all permissions away does not hinder the later clean-up, since deleting a file needs
  // rights on its folder only.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const std::string open = File("open.txt", "x");

  EXPECT_EQ(PrintFiles({locked, open}, true), 1);

  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(Dialogs[0].Text, "ファイルをオープンできません\r\n" + locked);
}

// ---------------------------------------------------------------------------------------------
// Job set-up

struct TSetUpCase {
  const char* Name;
  // False takes DM_ORIENTATION out of the printer's Fields, which marks the orientation as
  // something the driver does not let a job set.
  bool OrientationSettable;
  bool Landscape;
  std::int16_t Expected;
};

void PrintTo(const TSetUpCase& c, std::ostream* out) {
  *out << c.Name;
}

class JobSetUpTest : public JobsTest, public ::testing::WithParamInterface<TSetUpCase> {};

TEST_P(JobSetUpTest, TurnsThePaperWhereThePrinterCanAndCopiesThePrintFont) {
  const TSetUpCase& c = GetParam();
  // SetUp has already initialized the printers with a landscape one. The set is closed, replaced
  // and opened again so that the changed printer is the one in use.
  FinalizeKwPrinters();
  TFakePrinter printer = MakePrinter("Fake");
  // Starting upright makes the landscape case meaningful: the paper can end up turned only if the
  // job turned it.
  printer.Orientation = DMORIENT_PORTRAIT;
  if (!c.OrientationSettable) printer.Fields &= ~DM_ORIENTATION;
  Fake->Printers = {printer};
  InitializeKwPrinters();
  PrintOptions().poLandscape = c.Landscape;
  PrintOptions().FontSize = 9;
  PrintOptions().FontName = "IPAGothic";

  EXPECT_EQ(PrintText("t", "text"), 1);

  EXPECT_EQ(Fake->LastJobDevMode.dmOrientation, c.Expected);
  const auto texts = Fake->Recorder.Of(TCallKind::TextOut);
  ASSERT_FALSE(texts.empty());
  // The header is drawn before the text, so the last recorded text is the document's own, and its
  // font is the print font.
  EXPECT_EQ(texts.back().Text, "text");
  EXPECT_EQ(texts.back().Font.Size, 9);
  EXPECT_EQ(texts.back().Font.Name, "IPAGothic");
}

// In CannotTurn landscape is wanted but the printer's portrait setting must stay, and the text
// still prints.
INSTANTIATE_TEST_SUITE_P(Printers, JobSetUpTest,
                         ::testing::Values(TSetUpCase{"Landscape", true, true, DMORIENT_LANDSCAPE},
                                           TSetUpCase{"Portrait", true, false, DMORIENT_PORTRAIT},
                                           TSetUpCase{"CannotTurn", false, true,
                                                      DMORIENT_PORTRAIT}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Errors while a job is open

struct TFaultCase {
  const char* Name;
  // Makes the next job fail; returns what puts things right again.
  std::function<std::function<void()>(TFakeSpooler&)> Break;
};

void PrintTo(const TFaultCase& c, std::ostream* out) {
  *out << c.Name;
}

class JobFaultTest : public JobsTest, public ::testing::WithParamInterface<TFaultCase> {};

// Each fault must reach the caller as an exception without leaving a job open, since an open job
// would make the next request fail.
TEST_P(JobFaultTest, EndsTheRequestWithNoJobLeftOpenAndTheNextRequestPrints) {
  const std::string doc = File("doc.txt", Pages(3));
  // Break is applied before the request, and the function it returns is kept so the fault can be
  // undone before the second one.
  const std::function<void()> mend = GetParam().Break(*Fake);

  EXPECT_THROW(PrintFiles({doc, doc}, true), Exception);

  EXPECT_FALSE(KwPrinter->Printing());
  // The loop also passes when no job was recorded, as may happen when the queue refuses it.
  for (const TSpooledJob& job : Jobs()) EXPECT_TRUE(job.Ended || job.Aborted) << job;
  mend();
  Fake->Recorder.Calls.clear();
  EXPECT_EQ(PrintText("next", "x"), 1);
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"next", 1, true}}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JobFaultTest,
    ::testing::Values(
        // The drawing surface fails in the middle of the first document: the job is dropped.
        TFaultCase{"ErrorWhileDrawing",
                   [](TFakeSpooler&) -> std::function<void()> {
                     // The counter is copied into the handler because this local is gone once
                     // Break returns. The handler is mutable so that its own copy can count up to
                     // the tenth call.
                     int pumped = 0;
                     Application().OnProcessMessages = [pumped]() mutable {
                       if (++pumped == 10) throw EPrinter("the device failed");
                     };
                     return [] { Application().OnProcessMessages = nullptr; };
                   }},
        // No width for text once the job is open.
        TFaultCase{"NoRoomForText",
                   [](TFakeSpooler& fake) -> std::function<void()> {
                     // Height belongs to the upright paper and becomes the width in landscape, so
                     // the line width shrinks from 7000 pixels to 500.
                     fake.Printers[0].Height = 500;
                     return [&fake] { fake.Printers[0].Height = 7000; };
                   }},
        TFaultCase{"QueueRefusesTheJob",
                   [](TFakeSpooler& fake) -> std::function<void()> {
                     fake.Printers[0].RefuseJobs = true;
                     return [&fake] { fake.Printers[0].RefuseJobs = false; };
                   }},
        // The printer is removed while the document prints: the printer set changes during the
        // message pump, and the next request prints on the new default printer.
        TFaultCase{"PrinterRemovedWhilePrinting",
                   [](TFakeSpooler& fake) -> std::function<void()> {
                     Application().OnProcessMessages = [&fake] {
                       // The handler runs again on later message pumps; once the printer is named
                       // Other, it does nothing more.
                       if (fake.Printers[0].Name != "Fake") return;
                       fake.Printers = {MakePrinter("Other")};
                       fake.Default = "Other";
                       TMessage message;
                       // Windows sends this message when system settings change, and here it tells
                       // the application's hooks of the new printer set.
                       message.Msg = WM_WININICHANGE;
                       Application().DispatchToHooks(message);
                     };
                     // Only the handler is removed. The printer named Other stays, so the next
                     // request has to print there.
                     return [] { Application().OnProcessMessages = nullptr; };
                   }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Memory that runs out in the middle of the first document drops that document with the
// reader's message; the next file still prints, in its own job or in the shared one.
TEST_F(JobsTest, RunningOutOfMemoryDropsTheDocumentAndGoesOnWithTheNext) {
  const std::string a = File("a.txt", Pages(2)), b = File("b.txt", Pages(1));
  for (const bool ownJobs : {true, false}) {
    SCOPED_TRACE(ownJobs ? "a job per file" : "one job");
    Fake->Recorder.Calls.clear();
    Dialogs.clear();
    int pumped = 0;
    // The counter is captured by reference, so the handler must be cleared before this pass of the
    // loop ends and the counter disappears.
    Application().OnProcessMessages = [&pumped] {
      if (++pumped == 10) throw std::bad_alloc();
    };
    std::vector<std::string> notPrinted;
    PrintFiles({a, b}, ownJobs, &notPrinted);
    Application().OnProcessMessages = nullptr;
    EXPECT_EQ(notPrinted, std::vector<std::string>{a});
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Text, "メモリーを確保できません");
    EXPECT_EQ(Dialogs[0].Type, TMsgDlgType::mtError);
    // A job of its own can be aborted with its document. The shared job cannot without losing
    // b.txt too, so it ends normally, with one sheet.
    if (ownJobs)
      EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"a.txt", 1, false, true}, {"b.txt", 1, true}}));
    else
      EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"vexmo", 1, true}}));
    const auto headers = HeaderTexts();
    // Searched for instead of comparing the whole list, because headers of a.txt may already have
    // been drawn.
    EXPECT_NE(std::find(headers.begin(), headers.end(), "b.txt"), headers.end());
  }
}

TEST_F(JobsTest, AnErrorWhileDrawingDropsTheJobUnprinted) {
  int pumped = 0;
  Application().OnProcessMessages = [&pumped] {
    if (++pumped == 10) throw EPrinter("the device failed");
  };
  // Unlike exhausted memory, a printer error is not turned into a message but passed on to the
  // caller.
  EXPECT_THROW(PrintText("t", Pages(2)), EPrinter);
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"t", 1, false, true}}));
}

TEST_F(JobsTest, ARequestStartedDuringAJobIsRefusedAndTheRunningOneGoesOnIntact) {
  // Tells three outcomes apart: no value means the second request was not tried, an empty text
  // that it was accepted, and any other text is the refusal.
  std::optional<std::string> refusal;
  Application().OnProcessMessages = [&refusal] {
    // One attempt is enough; without this, every later message pump would start another.
    if (refusal) return;
    try {
      // Three paths packed into one job differ from the running request in every respect, so a
      // refusal that came after changing shared state could show in the running job.
      PrintFiles({"/x", "/y", "/z"}, false);
      refusal = "";
    } catch (const EPrinter& e) {
      refusal = e.Message;
    }
  };
  EXPECT_EQ(PrintText("t", Pages(3)), 2);
  EXPECT_EQ(refusal, "印刷中");
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"t", 2, true}}));
  // None of the three paths was looked up: a missing file would have raised a warning.
  EXPECT_TRUE(Dialogs.empty());
}

}  // namespace
