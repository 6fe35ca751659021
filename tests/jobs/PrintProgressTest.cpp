// What a request tells its progress handler, and how a cancellation stops it.
#include <csignal>
#include <sstream>

#include "jobs/PrintJobs.h"
#include "jobs/PrintProgress.h"
#include "tests/jobs/JobsFixture.h"

namespace {

// There is no default label, so a compiler can warn about a stage without a case; a value outside
// the enumeration ends up as "?".
const char* StageName(TProgressStage stage) {
  switch (stage) {
    case TProgressStage::RequestStarted:
      return "start";
    case TProgressStage::Page:
      return "page";
    case TProgressStage::DocumentDone:
      return "done";
    case TProgressStage::RequestEnded:
      return "end";
  }
  return "?";
}

class ProgressTest : public JobsTest {
 protected:
  // One report as a line: stage, file's place, name, page, sheets, and "cancelled" at the end.
  static std::string Line(const TPrintProgress& p) {
    // An empty file name leaves two blanks in a row, as in "start 0/2  p0 s0". Expected lines must
    // match this to the character.
    std::ostringstream line;
    line << StageName(p.Stage) << ' ' << p.FileIndex << '/' << p.FileCount << ' ' << p.FileName
         << " p" << p.Page << " s" << p.Sheets << (p.Cancelled ? " cancelled" : "");
    return line.str();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const TPrintProgress& p : Reports) lines.push_back(Line(p));
    return lines;
  }

  // Declared before RecordProgress, as OnReport is, so both still exist when the handler is
  // removed: members are destroyed in reverse order.
  std::vector<TPrintProgress> Reports;
  std::function<void(const TPrintProgress&)> OnReport;
  TScopedOverride<SetPrintProgressHandler> RecordProgress{[this](const TPrintProgress& p) {
    Reports.push_back(p);
    // The report is stored first, so the hook can already find it in Reports. The check is needed
    // because calling an empty std::function throws.
    if (OnReport) OnReport(p);
  }};
};

// A document's last page has no page line, only the done line: three pages give p1, p2 and then
// done with p3. Sheets run on across jobs, so b.txt, after the two sheets of a.txt, begins at s3.
TEST_F(ProgressTest, EveryPageBoundaryAndDocumentIsToldWithSheetsBegunAndBytes) {
  const std::string a = File("a.txt", Pages(3)), b = File("b.txt", Pages(2));
  EXPECT_EQ(PrintFiles({a, b}, true), 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "start 0/2  p0 s0",
                         "page 1/2 a.txt p1 s1",
                         "page 1/2 a.txt p2 s1",
                         "done 1/2 a.txt p3 s2",
                         "page 2/2 b.txt p1 s3",
                         "done 2/2 b.txt p2 s3",
                         "end 2/2 b.txt p2 s3",
                     }));
  // The bytes grow within a document and are whole when it is done.
  std::uint64_t before = 0;
  for (const TPrintProgress& p : Reports) {
    if (p.Stage == TProgressStage::Page) {
      EXPECT_GT(p.BytesDone, before);
      EXPECT_LT(p.BytesDone, p.BytesTotal);
      before = p.BytesDone;
    }
    if (p.Stage == TProgressStage::DocumentDone) {
      EXPECT_EQ(p.BytesDone, p.BytesTotal);
      EXPECT_EQ(p.BytesTotal, Pages(p.FileIndex == 1 ? 3 : 2).size());
      // The count of bytes starts anew with each document, so the next one's first page is
      // compared with zero again.
      before = 0;
    }
  }
}

TEST_F(ProgressTest, ATextIsOneDocumentUnderItsTitle) {
  // The title goes in as Shift_JIS bytes, while the report's name is expected in the encoding of
  // this source.
  EXPECT_EQ(PrintText("\x83\x81\x83\x82", Pages(1)), 1);  // "メモ" in Shift_JIS
  EXPECT_EQ(Lines(), (std::vector<std::string>{"start 0/1  p0 s0", "done 1/1 メモ p1 s1",
                                               "end 1/1 メモ p1 s1"}));
}

// A cancellation asked for at the `CancelAt`-th report of a request of three files of three pages.
struct TCancelCase {
  const char* Name;
  bool OneJobPerFile;
  // Must equal a line as Line builds it; if no report matches, nothing is cancelled and the test
  // fails.
  std::string CancelAt;  // the report's line
  // Only sheets of jobs that ended count. Cancelled at s3 in the second file, the request has
  // handed over the 2 sheets of a.txt.
  int SheetsHandedOver;
  std::vector<TSpooledJob> Jobs;
};

void PrintTo(const TCancelCase& c, std::ostream* out) {
  *out << c.Name;
}

class CancelTest : public ProgressTest, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(CancelTest, TheJobInHandIsAbortedAndTheRestDropped) {
  const TCancelCase& c = GetParam();
  const std::vector<std::string> paths = {File("a.txt", Pages(3)), File("b.txt", Pages(3)),
                                          File("c.txt", Pages(3))};
  OnReport = [&](const TPrintProgress& p) {
    if (Line(p) == c.CancelAt) CancelPrinting();
  };
  // Caught by hand instead of with EXPECT_THROW, because the exception's sheet count is checked
  // too.
  try {
    PrintFiles(paths, c.OneJobPerFile);
    ADD_FAILURE() << "the request was not stopped";
  } catch (const EPrintCancelled& e) {
    EXPECT_EQ(e.SheetsHandedOver, c.SheetsHandedOver);
  }
  EXPECT_EQ(Jobs(), c.Jobs);
  ASSERT_FALSE(Reports.empty());
  // The closing report comes even though the request throws, and its sheets are those handed over,
  // not those begun.
  EXPECT_EQ(Reports.back().Stage, TProgressStage::RequestEnded);
  EXPECT_TRUE(Reports.back().Cancelled);
  EXPECT_EQ(Reports.back().Sheets, c.SheetsHandedOver);
  EXPECT_FALSE(KwPrinter->Printing());

  // The next request starts uncancelled and prints whole.
  OnReport = nullptr;
  Fake->Recorder.Calls.clear();
  EXPECT_EQ(PrintFiles({paths[0]}, true), 2);
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"a.txt", 2, true}}));
  EXPECT_FALSE(Reports.back().Cancelled);
}

// In the packed case a.txt and b.txt fill three sheets with six pages, so c.txt begins on sheet 4.
// All four are lost, since they belong to the one job that is aborted.
INSTANTIATE_TEST_SUITE_P(
    Requests, CancelTest,
    ::testing::Values(
        TCancelCase{"InTheFirstFile", true, "page 1/3 a.txt p1 s1", 0, {{"a.txt", 1, false, true}}},
        TCancelCase{"InTheSecondFile",
                    true,
                    "page 2/3 b.txt p2 s3",
                    2,
                    {{"a.txt", 2, true}, {"b.txt", 1, false, true}}},
        // Asked for after the last page boundary: the finished document is not handed over.
        TCancelCase{"AfterTheSecondFilesLastPage",
                    true,
                    "done 2/3 b.txt p3 s4",
                    2,
                    {{"a.txt", 2, true}, {"b.txt", 2, false, true}}},
        // The first file is printed whole but not handed over; no other file is loaded.
        TCancelCase{
            "AtTheFirstFilesEnd", true, "done 1/3 a.txt p3 s2", 0, {{"a.txt", 2, false, true}}},
        TCancelCase{"PackedHandsOverNothing",
                    false,
                    "page 3/3 c.txt p1 s4",
                    0,
                    {{"vexmo", 4, false, true}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProgressTest, ACancellationBetweenRequestsIsForgotten) {
  CancelPrinting();
  // With no request running there is nothing to cancel, and the call must not leave a mark that
  // stops the next one.
  EXPECT_FALSE(PrintCancelRequested());
  EXPECT_EQ(PrintText("t", Pages(3)), 2);
}

TEST_F(ProgressTest, AnEndSignalStopsTheRequestAsACancellationDoes) {
  const std::string a = File("a.txt", Pages(3)), b = File("b.txt", Pages(3));
  OnReport = [](const TPrintProgress& p) {
    // The signal is only noted, not raised, so the test process itself goes on. It comes at the
    // first page boundary of b.txt, when a.txt has been handed over.
    if (p.Stage == TProgressStage::Page && p.FileIndex == 2) TApplication::NoteEndSignal(SIGINT);
  };
  try {
    PrintFiles({a, b}, true);
    ADD_FAILURE() << "the request was not stopped";
  } catch (const EPrintCancelled& e) {
    EXPECT_EQ(e.SheetsHandedOver, 2);
  }
  // The note is static and outlives this fixture; left in place, it would also stop the requests
  // of later tests.
  TApplication::NoteEndSignal(0);
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"a.txt", 2, true}, {"b.txt", 1, false, true}}));
}

}  // namespace
