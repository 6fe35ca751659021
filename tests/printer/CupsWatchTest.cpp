// The running program follows the printer set of a private CUPS server (root only): queues added,
// removed and a new default reach the printer object and the printer setup dialog through the
// watcher's report, as the program connects them.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "printer/KwPrinterSetupDialog.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printing/CupsWatcher.h"
#include "printing/SystemSpooler.h"
#include "tests/support/ScopedSpooler.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WidgetsTestEnvironment.h"

using testing::Contains;
using testing::Not;

namespace {

const bool kEnvironment = UseWidgetsTestEnvironment();
const std::string kScript = std::string(QUILLMOOR_SOURCE_DIR) + "/scripts/private-cupsd";
// Only an upper limit for the waits below, long enough for a server, its watcher and the printer
// lists to catch up one after the other.
constexpr int kWaitMs = 60000;

// Runs a shell command; its standard output, and whether it succeeded.
std::string Shell(const std::string& command, bool* succeeded = nullptr) {
  std::string output;
  // Standard input comes from /dev/null, so a command that asks a question meets the end of input
  // and does not hang the test.
  FILE* pipe = popen((command + " </dev/null 2>&1").c_str(), "r");
  // On this path `succeeded` stays as the caller set it, which is why Admin starts with false.
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  // Only a normal exit with status 0 counts; a command ended by a signal has failed too.
  if (succeeded) *succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

// The printer names as KwPrinter lists them now; they change only once the watcher's report has
// reached it.
std::vector<std::string> Snapshot() {
  std::vector<std::string> names;
  const TKwAllPrintersInfo& all = KwPrinter->GetAllPrinters();
  for (std::uint32_t i = 0; i < all.Count; ++i) names.push_back(all.GetName(static_cast<int>(i)));
  return names;
}

// Builds a new form on each call, without showing it, so the items are those a user would find on
// opening the dialog now.
std::vector<std::string> SetupDialogPrinters() {
  std::string device, driver, port;
  THGlobal devMode;
  Printer().GetPrinter(device, driver, port, devMode);
  TPrinterSetupForm form(device, devMode);
  std::vector<std::string> items;
  for (int i = 0; i < form.PrinterCombo->count(); ++i)
    items.push_back(form.PrinterCombo->itemText(i).toStdString());
  return items;
}

class CupsWatchTest : public ::testing::Test {
 protected:
  CupsWatchTest() {
    Scratch.SetEnv("HOME", Scratch / "home");
    Scratch.SetEnv("XDG_CONFIG_HOME", Scratch / "config");
    Scratch.SetEnv("CUPS_SERVERROOT", Scratch / "cups");
    // CUPS lets LPDEST and PRINTER override the default destination; a value from the developer's
    // shell would change which queue gets selected.
    Scratch.SetEnv("LPDEST", std::nullopt);
    Scratch.SetEnv("PRINTER", std::nullopt);
  }
  void SetUp() override {
    // Skipping leaves SetUp here, yet TearDown still runs, so it has to cope with no server, no
    // watcher and no KwPrinter.
    if (geteuid() != 0) GTEST_SKIP() << "a private cupsd needs root";
    // The script prints the folder of the server it started. The trailing newline has to go, since
    // the text becomes part of the socket path and of the stop command.
    Server = Shell(kScript + " start 2>/dev/null");
    while (!Server.empty() && Server.back() == '\n') Server.pop_back();
    ASSERT_FALSE(Server.empty()) << "private cupsd did not start";
    Scratch.SetEnv("CUPS_SERVER", Server + "/cups.sock");
    // Drops the server name the CUPS library may have remembered, so that it reads CUPS_SERVER
    // again. This comes before the spooler is created, which would otherwise ask another server.
    cupsSetServer(nullptr);
    SystemSpooler.emplace(SpoolerOver(CreateSystemSpooler(Scratch / "pdf")));
    InitializeKwPrinters();
    KwPrinter->SetIndex(-1);
    KwPrinter->OnChange = [this](TKwPrinter&) { ++Changes; };
    // Started last, when KwPrinter and its OnChange are in place to take a report.
    Watch = std::make_unique<TCupsWatcher>(
        [this] {
          ++Notifications;
          if (KwPrinter) KwPrinter->PrintersChanged();
        },
        std::chrono::milliseconds(100));
  }
  void TearDown() override {
    // The watcher goes first, so no report arrives while KwPrinter is being taken down.
    Watch.reset();
    if (KwPrinter) FinalizeKwPrinters();
    // Empty when no server was started or when the test has stopped it itself.
    if (!Server.empty()) Shell(kScript + " stop '" + Server + "'");
  }

  bool Admin(const std::string& command) {
    bool done = false;
    // The command gets the socket in its own environment, and `timeout` ends it after 20 seconds
    // with a failing status, so a stuck server makes this return false.
    Shell("CUPS_SERVER='" + Server + "/cups.sock' timeout 20 " + command, &done);
    return done;
  }

  TScratchFolder Scratch;
  std::optional<TScopedSpooler> SystemSpooler;
  std::string Server;
  std::unique_ptr<TCupsWatcher> Watch;
  int Changes = 0;
  int Notifications = 0;
};

TEST_F(CupsWatchTest, QueueAddedAndRemovedReachesThePrinterObjectAndTheSetupDialog) {
  ASSERT_THAT(Snapshot(), Not(Contains("QmNew")));
  ASSERT_THAT(SetupDialogPrinters(), Not(Contains("QmNew")));

  ASSERT_TRUE(Admin("lpadmin -p QmNew -E -v file:///dev/null -m drv:///sample.drv/generpcl.ppd"));
  // Nothing here asks for a refresh: the queue can show up only through the watcher's callback.
  ASSERT_TRUE(WaitUntil([] { return testing::Matches(Contains("QmNew"))(Snapshot()); }, kWaitMs));
  EXPECT_GE(Changes, 1);
  EXPECT_THAT(Printer().Printers(), Contains("QmNew"));
  EXPECT_THAT(SetupDialogPrinters(), Contains("QmNew"));
  // The new printer object selected the default again and works.
  EXPECT_EQ(Printer().Printers()[Printer().PrinterIndex()], "QmPdf");

  // Adding the queue has already raised the count, so the removal is measured from here.
  const int changesBefore = Changes;
  ASSERT_TRUE(Admin("lpadmin -x QmNew"));
  ASSERT_TRUE(WaitUntil([] { return !testing::Matches(Contains("QmNew"))(Snapshot()); }, kWaitMs));
  EXPECT_GT(Changes, changesBefore);
  EXPECT_THAT(Printer().Printers(), Not(Contains("QmNew")));
  EXPECT_THAT(SetupDialogPrinters(), Not(Contains("QmNew")));
}

// A new default changes no printer, so the printer object keeps the printer it has selected; the
// notification is sent all the same, for whoever listens.
TEST_F(CupsWatchTest, NewDefaultIsNotified) {
  ASSERT_TRUE(Admin("lpadmin -d QmPcl"));
  // Waits on Notifications and not on Changes, because the set of printers stays the same.
  ASSERT_TRUE(WaitUntil([this] { return Notifications > 0; }, kWaitMs));
  EXPECT_EQ(Printer().Printers()[Printer().PrinterIndex()], "QmPdf");
}

TEST_F(CupsWatchTest, SchedulerThatGoesAwayTakesItsQueuesAlong) {
  // Has to be read while the server runs; the last check uses it to show that the watcher's text
  // really changed.
  const std::string before = TCupsWatcher::Snapshot();
  Shell(kScript + " stop '" + Server + "'");
  // Tells TearDown that there is no server left to stop.
  Server.clear();
  ASSERT_TRUE(WaitUntil([] { return !testing::Matches(Contains("QmPdf"))(Snapshot()); }, kWaitMs));
  EXPECT_EQ(TCupsWatcher::Snapshot(), "no scheduler\n");
  // With the scheduler gone, the built-in PDF printer is the only one left.
  EXPECT_THAT(Printer().Printers(), testing::ElementsAre(kPdfPrinterName));
  EXPECT_NE(before, "no scheduler\n");
}

}  // namespace
