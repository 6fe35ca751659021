/*
 * Runs the printing code against a real CUPS server started for each test, so that queues, drivers
 * and failures are genuine. The fixture starts the server, points the CUPS client at its socket
 * and installs the system spooler, which Printer(), Spooler() and KwPrinter then use. A typical
 * test calls Select, DrawJob and EndDoc, then inspects the queue's output file or asks lpstat. The
 * drawn job is handed over at EndDoc, so a queue can fail either when the job begins or when it is
 * finished. Starting the server needs root; without it the tests are skipped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "platform/Encoding.h"
#include "platform/SysUtils.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printing/CupsSpooler.h"
#include "printing/SystemSpooler.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Polling.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScopedSpooler.h"

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::string kScript = std::string(QUILLMOOR_SOURCE_DIR) + "/scripts/private-cupsd";

// The two vectors run in parallel: position i in both is the same paper.
struct TPaperList {
  std::vector<std::uint16_t> Numbers;
  std::vector<std::string> Names;
};

// The system spooler over a private CUPS server with two queues: QmPdf (Generic PDF driver, the
// server's default) and QmPcl (the sample PCL driver), both writing into the server's out/ folder.
class CupsSpoolerTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp early, but TearDown still runs, so that has to cope with an empty
    // Server and no spooler.
    if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
    int status = 0;
    const std::string errors = Dir + "/private-cupsd.err";
    // The script prints the server's folder on standard output. Its errors go to a file, so that
    // they cannot mix with the path and can be shown if the start fails.
    Server = RunCommand(ShellQuote(kScript) + " start 2>" + ShellQuote(errors), &status);
    while (!Server.empty() && Server.back() == '\n') Server.pop_back();
    if (status != 0) {
      // Keeps TearDown from stopping a server that never started.
      Server.clear();
      FAIL() << "private cupsd did not start: " << RunCommand("cat " + ShellQuote(errors));
    }
    // Comes before the spooler is created, so that whatever it asks CUPS goes to the private
    // server and not to the machine's own.
    UseCupsServer(Server + "/cups.sock");
    SystemSpooler.emplace(SpoolerOver(CreateSystemSpooler(Dir + "/pdf")));
  }
  void TearDown() override {
    // A job the printer object still holds goes to the server before it stops.
    SystemSpooler.reset();
    // Server is also empty when a test has stopped the server itself.
    if (!Server.empty()) RunCommand(ShellQuote(kScript) + " stop " + ShellQuote(Server));
  }

  // Runs a CUPS administration command against the private server; true on success.
  static bool Admin(const std::string& command) {
    // Starts as a failure, so that only a reported exit status of 0 counts as success. The time
    // limit keeps a hanging command from blocking the run.
    int status = -1;
    RunCommand("timeout 20 " + command + " 2>&1", &status);
    return status == 0;
  }

  // Reads the queue through a TCupsSpooler of its own, not through the installed one, which makes
  // it an independent reference and keeps it out of any reading counts.
  TPaperList Papers(const std::string& queue) {
    TPaperList list;
    for (const TPaper& paper : TCupsSpooler().Caps(queue).Papers) {
      list.Numbers.push_back(static_cast<std::uint16_t>(paper.Number));
      list.Names.push_back(paper.Name);
    }
    return list;
  }

  // Selects `queue` in the printer object, with `orientation` and `paper` merged by the driver.
  void Select(const std::string& queue, std::int16_t orientation, std::int16_t paper) {
    // Works on the printer object's own enumerated list, so a queue deleted since then is still
    // found here and fails only when it is used. The assertion leaves this helper alone; the
    // calling test goes on.
    TPrinter& printer = Printer();
    const auto& names = printer.Printers();
    const auto found = std::find(names.begin(), names.end(), queue);
    ASSERT_NE(found, names.end()) << queue;
    printer.SetPrinterIndex(static_cast<int>(found - names.begin()));
    ApplyToCurrentPrinter(orientation, paper);
  }

  // Leaves the job open on purpose: the caller ends it with EndDoc or Abort and can disturb the
  // queue in between.
  void DrawJob(const std::vector<std::string>& sheets) {
    TPrinter& printer = Printer();
    // The title and the text are handed to the printer object in Shift_JIS, while the sources hold
    // UTF-8.
    printer.Title = Utf8ToSjis("ジョブ");
    printer.BeginDoc();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      // BeginDoc has already opened the first page, so n sheets need n - 1 calls.
      if (i > 0) printer.NewPage();
      printer.Canvas().Font.Size = 10;
      printer.Canvas().TextOut(100, 100, Utf8ToSjis(sheets[i]));
    }
  }

  // Waits (at most 60 s) until the server has no unfinished job.
  static bool JobsDone() {
    // Error output is merged in, so a failing lpstat gives some text and is not mistaken for an
    // empty job list.
    return PollUntil(
        [] { return RunCommand("timeout 20 lpstat -W not-completed -o 2>&1").empty(); });
  }

  // The private server's folder, which holds its socket, out/ and log/; empty while no server is
  // running.
  std::string Server;
  std::optional<TScopedSpooler> SystemSpooler;
};

TEST_F(CupsSpoolerTest, ListsTheQueuesThenThePdfPrinter) {
  // The order matters, since positions in this list are the printer indexes: queues by name, then
  // the PDF printer.
  EXPECT_THAT(Printer().Printers(), ElementsAre("QmPcl", "QmPdf", kPdfPrinterName));
  EXPECT_EQ(Spooler().DefaultPrinterName(), "QmPdf");
  // The ports follow the order of the printers, and the PDF printer's port is the folder it writes
  // to.
  EXPECT_THAT(Spooler().EnumPorts(),
              ElementsAre("file://" + Server + "/out/QmPcl.prn",
                          "file://" + Server + "/out/QmPdf.pdf", Dir + "/pdf"));
  std::string driver, port;
  Spooler().GetDriverAndPort("QmPcl", driver, port);
  EXPECT_THAT(driver, HasSubstr("PCL"));
  EXPECT_EQ(port, "file://" + Server + "/out/QmPcl.prn");
}

// A null variable is left unset, which is different from setting it to an empty text.
struct TDefaultCase {
  const char* Name;
  const char* Lpdest;
  const char* Printer;
  const char* Default;
  // GoogleTest finds this by argument-dependent lookup and prints the variables instead of the raw
  // bytes of the struct.
  friend void PrintTo(const TDefaultCase& c, std::ostream* out) {
    *out << "LPDEST=" << (c.Lpdest ? c.Lpdest : "(unset)")
         << " PRINTER=" << (c.Printer ? c.Printer : "(unset)");
  }
};

class CupsDefaultPrinterTest : public CupsSpoolerTest,
                               public testing::WithParamInterface<TDefaultCase> {};

// LPDEST before PRINTER; either naming the PDF printer selects it although CUPS knows no such
// queue; "lp" in PRINTER is no choice.
TEST_P(CupsDefaultPrinterTest, EnvironmentChoosesTheDefault) {
  // The spooler was already installed in SetUp, so the environment has to be read when the default
  // is asked for, not when the spooler is built.
  if (GetParam().Lpdest) Scratch.SetEnv("LPDEST", GetParam().Lpdest);
  if (GetParam().Printer) Scratch.SetEnv("PRINTER", GetParam().Printer);
  EXPECT_EQ(Spooler().DefaultPrinterName(), GetParam().Default);
  // A new printer object has to arrive at the same choice when it selects its first printer.
  SetPrinterObject(nullptr);
  EXPECT_EQ(Printer().Printers()[Printer().PrinterIndex()], GetParam().Default);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, CupsDefaultPrinterTest,
    testing::Values(
        TDefaultCase{"LpdestNamesThePdfPrinter", kPdfPrinterName, nullptr, kPdfPrinterName},
        TDefaultCase{"PrinterNamesThePdfPrinter", nullptr, kPdfPrinterName, kPdfPrinterName},
        TDefaultCase{"LpdestBeforePrinter", "QmPcl", kPdfPrinterName, "QmPcl"},
        TDefaultCase{"PrinterNamesAQueue", nullptr, "QmPcl", "QmPcl"},
        TDefaultCase{"PrinterLpIsNoChoice", nullptr, "lp", "QmPdf"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CupsSpoolerTest, PaperListsAndOrientationAsTheDriversReportThem) {
  for (const char* queue : {"QmPdf", "QmPcl"}) {
    SCOPED_TRACE(queue);
    const TPaperList list = Papers(queue);
    ASSERT_FALSE(list.Numbers.empty());
    ASSERT_EQ(list.Names.size(), list.Numbers.size());
    const auto a4 = std::find(list.Numbers.begin(), list.Numbers.end(), DMPAPER_A4);
    ASSERT_NE(a4, list.Numbers.end());
    EXPECT_EQ(list.Names[a4 - list.Numbers.begin()], "A4");
    EXPECT_THAT(list.Numbers, Contains(DMPAPER_LETTER));
    // Papers without a standard number count up from 256 in list order.
    std::uint16_t next = 256;
    for (std::uint16_t number : list.Numbers) {
      if (number >= 256) {
        // The counter moves only for papers without a standard number, so 256 and 257 may have
        // standard papers between them but no gap in their own count.
        EXPECT_EQ(number, next++);
      }
    }

    const THGlobal devMode = Spooler().DefaultDevMode(queue);
    const TDevMode head = ReadDevMode(GlobalLock(devMode));
    EXPECT_EQ(head.dmFields, DM_ORIENTATION | DM_PAPERSIZE);
    // The default paper must be one of the listed ones, otherwise it would have no position in the
    // list.
    EXPECT_THAT(list.Numbers, Contains(static_cast<std::uint16_t>(head.dmPaperSize)));
  }
  // Different lists show that each comes from the queue's own driver and not from a common table.
  EXPECT_NE(Papers("QmPdf").Names, Papers("QmPcl").Names);
}

// A paper list (its count, numbers and names) costs one reading of the queue, and lists what a
// reading of its own gives.
TEST_F(CupsSpoolerTest, APaperListReadsTheQueueOnce) {
  // Counts the calls to Caps, through which a queue is read, and otherwise behaves like its base.
  class TCountingCupsSpooler : public TCupsSpooler {
   public:
    int Reads = 0;

    TPrinterCaps Caps(const std::string& queue) override {
      ++Reads;
      return TCupsSpooler::Caps(queue);
    }
  };
  auto counting = std::make_unique<TCountingCupsSpooler>();
  // Ownership moves into the spooler below, but the object itself stays where it is, so this
  // reference remains usable for as long as that spooler lives.
  const TCountingCupsSpooler& cups = *counting;
  SetSpooler(SpoolerOver(std::move(counting)));
  for (const char* queue : {"QmPdf", "QmPcl"}) {
    SCOPED_TRACE(queue);
    std::vector<std::uint16_t> numbers;
    std::vector<std::string> names;
    // Compared as a difference, so readings made in the earlier pass do not count.
    const int before = cups.Reads;
    ASSERT_TRUE(ReadPaperList(queue, "", nullptr, numbers, names));
    EXPECT_EQ(cups.Reads - before, 1);
    const TPaperList own = Papers(queue);
    EXPECT_EQ(numbers, own.Numbers);
    EXPECT_EQ(names, own.Names);
  }
}

// The printer object numbers the queues, reports what they support and applies its settings copy
// through the real driver merge.
TEST_F(CupsSpoolerTest, ThePrinterObjectReportsAndAppliesTheQueuesSettings) {
  InitializeKwPrinters();
  // Finalizes at the end of the scope, even when an assertion leaves the test early, and so before
  // TearDown takes the spooler away.
  struct TFinalize {
    ~TFinalize() { FinalizeKwPrinters(); }
  } finalize;
  const auto& names = Printer().Printers();
  const int pcl = static_cast<int>(std::find(names.begin(), names.end(), "QmPcl") - names.begin());
  KwPrinter->SetIndex(pcl);  // CUPS has no hidden queues: visible numbers are the platform's
  EXPECT_EQ(KwPrinter->GetIndex(), pcl);
  // Bits 0 and 1 are orientation and paper size; the other bits depend on the driver and are not
  // checked.
  EXPECT_EQ(KwPrinter->GetSupportedSettings() & 3, 3u);
  EXPECT_EQ(KwPrinter->GetAvailableInfo() & 1, 1);
  EXPECT_EQ(KwPrinter->GetPaperSizeNames(), Papers("QmPcl").Names);
  // Goes round once: the current paper's position, looked up in the list, must give the current
  // paper's number.
  EXPECT_EQ(KwPrinter->GetPaperSizeNumbers(KwPrinter->GetPaperSizeIndex()),
            KwPrinter->GetPaperSizeNumber());

  // Sets a known starting point, because the driver's default could already be landscape or
  // another paper.
  KwPrinter->SetOrientation(0);
  KwPrinter->SetPaperSizeNumber(DMPAPER_A4);
  KwPrinter->ApplySettings();
  int portraitWidth, portraitHeight;
  KwPrinter->GetPageSize(portraitWidth, portraitHeight);
  KwPrinter->SetOrientation(1);
  KwPrinter->ApplySettings();
  int width, height;
  KwPrinter->GetPageSize(width, height);
  // Turning the page must swap the two measures exactly, margins included, and leave the paper at
  // A4.
  EXPECT_EQ(width, portraitHeight);
  EXPECT_EQ(height, portraitWidth);
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_A4);
}

// Every entry of the queue's list can be chosen and comes back as chosen: "A4" and its borderless
// variant are two papers, and A4 keeps its standard number.
TEST_F(CupsSpoolerTest, EveryPaperOfTheListIsChoosableAndComesBackAsChosen) {
  InitializeKwPrinters();
  struct TFinalize {
    ~TFinalize() { FinalizeKwPrinters(); }
  } finalize;
  const auto& names = Printer().Printers();
  KwPrinter->SetIndex(
      static_cast<int>(std::find(names.begin(), names.end(), "QmPdf") - names.begin()));
  const std::vector<std::string> papers = KwPrinter->GetPaperSizeNames();
  const auto a4 = std::find(papers.begin(), papers.end(), "A4");
  const auto borderless = std::find(papers.begin(), papers.end(), "A4 (Borderless)");
  ASSERT_NE(a4, papers.end());
  ASSERT_NE(borderless, papers.end());
  EXPECT_EQ(KwPrinter->GetPaperSizeNumbers(static_cast<int>(a4 - papers.begin())), DMPAPER_A4);

  // The position is found from the number alone, so two papers sharing a number could not both be
  // chosen. The set catches the first repeat.
  std::set<int> numbers;
  for (int position = 0; position < static_cast<int>(papers.size()); ++position) {
    SCOPED_TRACE(papers[position]);
    const int number = KwPrinter->GetPaperSizeNumbers(position);
    EXPECT_TRUE(numbers.insert(number).second) << "number " << number << " is taken";
    KwPrinter->SetPaperSizeNumber(number);
    KwPrinter->ApplySettings();
    EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), number);
    // A merge that replaced the paper by the queue's default would show up here as a different
    // position.
    EXPECT_EQ(KwPrinter->GetPaperSizeIndex(), position);
  }
}

// The printable area is the queue's own (its driver's margins) at 600 dpi.
TEST_F(CupsSpoolerTest, PrintableAreaFollowsTheQueueAndTheSettings) {
  // A4 is 595 by 842 points, which at 600 dpi is 4958 by 7017 dots (595 * 600 / 72 = 4958.3). The
  // bounds demand that margins take something off each side length, but less than an inch in
  // total.
  Select("QmPcl", DMORIENT_PORTRAIT, DMPAPER_A4);
  const int width = Printer().GetDeviceCaps(HORZRES);
  const int height = Printer().GetDeviceCaps(VERTRES);
  EXPECT_EQ(Printer().GetDeviceCaps(LOGPIXELSY), 600);
  EXPECT_LT(width, 4958);
  EXPECT_GT(width, 4958 - 600);
  EXPECT_LT(height, 7017);
  EXPECT_GT(height, 7017 - 600);
  Select("QmPcl", DMORIENT_LANDSCAPE, DMPAPER_A4);
  EXPECT_EQ(Printer().GetDeviceCaps(HORZRES), height);
  EXPECT_EQ(Printer().GetDeviceCaps(VERTRES), width);
  Select("QmPcl", DMORIENT_PORTRAIT, DMPAPER_LETTER);
  // Letter is 8.5 inches wide, 5100 dots, so its printable width lies below that but above that of
  // the narrower A4.
  EXPECT_LT(Printer().GetDeviceCaps(HORZRES), 5100);
  EXPECT_GT(Printer().GetDeviceCaps(HORZRES), width);
}

TEST_F(CupsSpoolerTest, TwoSheetJobReachesTheQueueAsTwoPagesWithItsText) {
  Select("QmPdf", DMORIENT_LANDSCAPE, DMPAPER_A4);
  DrawJob({"日本語テキスト 1", "二枚目のテキスト 2"});
  Printer().EndDoc();
  // The queue writes its file after EndDoc has returned, so the output may be read only once no
  // job is left. On failure the server's log is shown.
  ASSERT_TRUE(JobsDone()) << RunCommand("cat " + ShellQuote(Server + "/log/error_log"));
  const std::string out = Server + "/out/QmPdf.pdf";
  ASSERT_TRUE(fs::exists(out)) << RunCommand("cat " + ShellQuote(Server + "/log/error_log"));
  // The run of spaces is pdfinfo's own column layout and has to match exactly.
  EXPECT_THAT(RunCommand("pdfinfo " + ShellQuote(out)), HasSubstr("Pages:           2"));
  // The final dash makes pdftotext write to standard output. Finding the text again shows that it
  // arrived as characters and not as a picture.
  const std::string text = RunCommand("pdftotext " + ShellQuote(out) + " -");
  EXPECT_THAT(text, HasSubstr("日本語テキスト 1"));
  EXPECT_THAT(text, HasSubstr("二枚目のテキスト 2"));
}

// The fonts a user picks, TrueType and CFF, reach the queue embedded, with their text.
TEST_F(CupsSpoolerTest, EveryKindOfFontReachesTheQueueAsText) {
  // The list mixes fonts with TrueType and with CFF outlines, since the two are embedded in
  // different ways.
  const char* const families[] = {"IPAMincho", "IPAPGothic", "Noto Sans CJK JP",
                                  "Noto Serif CJK JP", "DejaVu Sans Mono"};
  Select("QmPdf", DMORIENT_LANDSCAPE, DMPAPER_A4);
  TPrinter& printer = Printer();
  printer.Title = Utf8ToSjis("書体");
  printer.BeginDoc();
  for (std::size_t i = 0; i < std::size(families); ++i) {
    if (i > 0) printer.NewPage();
    printer.Canvas().Font.Name = families[i];
    printer.Canvas().Font.Size = 10;
    printer.Canvas().TextOut(100, 100, Utf8ToSjis(std::string("日本語 ") + families[i]));
  }
  printer.EndDoc();
  ASSERT_TRUE(JobsDone()) << RunCommand("cat " + ShellQuote(Server + "/log/error_log"));
  const std::string out = Server + "/out/QmPdf.pdf";
  ASSERT_TRUE(fs::exists(out)) << RunCommand("cat " + ShellQuote(Server + "/log/error_log"));
  const std::string text = RunCommand("pdftotext " + ShellQuote(out) + " -");
  for (const char* family : families) EXPECT_THAT(text, HasSubstr(std::string("日本語 ") + family));
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(out));
  // pdffonts reports an embedded CFF font as CID Type 0C, so both kinds must have appeared.
  EXPECT_THAT(fonts, HasSubstr("CID Type 0C")) << fonts;
  EXPECT_THAT(fonts, HasSubstr("CID TrueType")) << fonts;
  // The pattern looks for a row with "no" followed by two more yes or no columns, which is a font
  // that is not embedded.
  EXPECT_THAT(fonts, testing::Not(testing::ContainsRegex(" no +(yes|no) +(yes|no) "))) << fonts;
}

TEST_F(CupsSpoolerTest, QueueThatVanishesAfterEnumerationRaises) {
  // Makes the printer object enumerate first, so that it still lists the queue after the deletion.
  ASSERT_THAT(Printer().Printers(), Contains("QmPcl"));
  ASSERT_TRUE(Admin("lpadmin -x QmPcl"));
  ExpectThrowWithMessage<EPrinter>([&] { Select("QmPcl", DMORIENT_PORTRAIT, DMPAPER_A4); },
                                   HasSubstr("QmPcl"));
}

TEST_F(CupsSpoolerTest, SelectedQueueThatVanishesBeforeTheJobRaises) {
  Select("QmPcl", DMORIENT_PORTRAIT, DMPAPER_A4);
  // Shows that the queue was usable after the selection, so the error below comes from the
  // deletion.
  ASSERT_GT(Printer().GetDeviceCaps(HORZRES), 0);
  ASSERT_TRUE(Admin("lpadmin -x QmPcl"));
  ExpectThrowWithMessage<EPrinter>(
      [&] { DrawJob({"x"}); }, "プリンター「QmPcl」は使用できなくなりました: キューがありません");
  EXPECT_FALSE(Printer().Printing());
}

TEST_F(CupsSpoolerTest, QueueThatRejectsJobsRaisesAtBeginDoc) {
  Select("QmPdf", DMORIENT_PORTRAIT, DMPAPER_A4);
  ASSERT_TRUE(Admin("cupsreject QmPdf"));
  ExpectThrowWithMessage<EPrinter>([&] { DrawJob({"x"}); }, HasSubstr("印刷ジョブを受け付け"));
  EXPECT_FALSE(Printer().Printing());
}

// The queue starts rejecting while the job is drawn: handing it over fails, and says so.
TEST_F(CupsSpoolerTest, QueueThatRejectsTheFinishedJobRaisesAtEndDoc) {
  Select("QmPdf", DMORIENT_PORTRAIT, DMPAPER_A4);
  // The job begins while the queue still accepts, so the refusal can only show itself at EndDoc.
  DrawJob({"x", "y"});
  ASSERT_TRUE(Admin("cupsreject QmPdf"));
  ExpectThrowWithMessage<EPrinter>([&] { Printer().EndDoc(); }, HasSubstr("印刷ジョブを受け付け"));
  // The failed hand-over must still close the job, or the next BeginDoc would be refused.
  EXPECT_FALSE(Printer().Printing());
  // Asks for finished jobs as well as waiting ones, so a job that was taken and quickly completed
  // would be seen.
  EXPECT_TRUE(RunCommand("timeout 20 lpstat -W all -o 2>&1").empty()) << "no job reached the queue";
}

// A stopped queue still takes jobs and holds them until it is started again.
TEST_F(CupsSpoolerTest, StoppedQueueHoldsTheJob) {
  Select("QmPdf", DMORIENT_PORTRAIT, DMPAPER_A4);
  // cupsdisable stops the printing but not the accepting of jobs, unlike cupsreject, so EndDoc
  // succeeds and only a notice is given.
  ASSERT_TRUE(Admin("cupsdisable QmPdf"));
  DrawJob({"held"});
  // Begins after the drawing, so that the captured text is what EndDoc itself says.
  testing::internal::CaptureStderr();
  Printer().EndDoc();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_THAT(said, HasSubstr("プリンター「QmPdf」は停止しています"));
  EXPECT_THAT(said, HasSubstr("待機します"));
  // lpstat names a job by its queue and a number, hence the dash.
  EXPECT_THAT(RunCommand("timeout 20 lpstat -W not-completed -o 2>&1"), HasSubstr("QmPdf-"));
}

TEST_F(CupsSpoolerTest, RunningQueueSaysNothingAboutWaiting) {
  Select("QmPdf", DMORIENT_PORTRAIT, DMPAPER_A4);
  DrawJob({"x"});
  // Counterpart of the stopped queue: without a reason to wait, EndDoc writes nothing at all.
  testing::internal::CaptureStderr();
  Printer().EndDoc();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// What happens to the drawn job decides the message: each failure is named as what it is.
TEST_F(CupsSpoolerTest, FailureAtHandOverSaysWhatFailed) {
  // The order counts: the second case ends the server, after which no further queue could be
  // selected.
  const struct {
    const char* Name;
    const char* Queue;
    std::function<void()> Break;
    const char* Expected;
  } cases[] = {
      {"QueueDeleted", "QmPcl", [] { ASSERT_TRUE(Admin("lpadmin -x QmPcl")); },
       "キューがありません"},
      {"SchedulerEnded", "QmPdf",
       [this] {
         RunCommand(ShellQuote(kScript) + " stop " + ShellQuote(Server));
         // Tells TearDown that there is no server left to stop.
         Server.clear();
       },
       "印刷スケジューラー "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a new enumeration, because the one before it has changed the server.
    SetPrinterObject(nullptr);
    Select(c.Queue, DMORIENT_PORTRAIT, DMPAPER_A4);
    DrawJob({"x"});
    c.Break();
    // The excluded phrase belongs to a queue that refuses jobs; neither a deleted queue nor a
    // stopped scheduler may be reported that way.
    ExpectThrowWithMessage<EPrinter>(
        [&] { Printer().EndDoc(); },
        testing::AllOf(HasSubstr("プリンター「" + std::string(c.Queue) + "」: "),
                       HasSubstr(c.Expected), testing::Not(HasSubstr("受け付けていません"))));
    EXPECT_FALSE(Printer().Printing());
  }
}

// A printer the user named is that printer or an error: never the PDF printer in its place.
TEST_F(CupsSpoolerTest, NamedPrinterThatDoesNotExistIsAnError) {
  for (const char* variable : {"LPDEST", "PRINTER"}) {
    SCOPED_TRACE(variable);
    Scratch.SetEnv(variable, "NoSuchQueue");
    // The message names the variable that made the choice, so the user knows which one to correct.
    ExpectThrowWithMessage<EPrinter>(
        [&] { Spooler().DefaultPrinterName(); },
        std::string("プリンター「NoSuchQueue」(") + variable + " で指定): キューがありません");
    SetPrinterObject(nullptr);
    EXPECT_THROW(Printer().PrinterIndex(), EPrinter);
    // Removes the variable again; LPDEST comes before PRINTER and would otherwise decide the
    // second pass.
    Scratch.SetEnv(variable, std::nullopt);
  }
}

TEST_F(CupsSpoolerTest, AbortedJobNeverReachesTheQueue) {
  Select("QmPdf", DMORIENT_PORTRAIT, DMPAPER_A4);
  DrawJob({"x"});
  Printer().Abort();
  // Lists finished jobs too, so an empty answer means that the queue never received this one.
  EXPECT_TRUE(RunCommand("timeout 20 lpstat -W all -o 2>&1").empty());
}

}  // namespace
