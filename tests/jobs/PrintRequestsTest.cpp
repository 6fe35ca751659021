/*
 * Checks that print commands issued while another is running wait for it and then run in order,
 * even when one throws. Each test hooks OnProcessMessages to issue commands from inside the first.
 * The outer RunPrintCommand returns after the queue has drained, so results and spooled jobs are
 * checked right after it.
 */
#include "jobs/PrintJobs.h"
#include "jobs/PrintRequests.h"
#include "tests/jobs/JobsFixture.h"

namespace {

TEST_F(JobsTest, ACommandArrivingWhileOneRunsWaitsForItsEnd) {
  const std::string three = File("three.txt", Pages(3));
  int firstSheets = -1, secondSheets = -1;
  // Starts true so that the false expected below must come from the nested call.
  bool queuedResult = true;
  Application().OnProcessMessages = [&] {
    Application().OnProcessMessages = nullptr;
    queuedResult = RunPrintCommand([&] {
      secondSheets = PrintText("second", "x");
      return true;
    });
    // Queued, not run: the running request's state is untouched.
    EXPECT_EQ(secondSheets, -1);
    EXPECT_EQ(PrintEngine().PageState().DocumentCount, 1);
  };

  const bool done = RunPrintCommand([&] {
    firstSheets = PrintFiles({three}, true);
    return firstSheets == 2;
  });

  EXPECT_TRUE(done);
  EXPECT_FALSE(queuedResult);
  EXPECT_EQ(firstSheets, 2);
  EXPECT_EQ(secondSheets, 1);
  // The second job starts after the first one has been handed over.
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"three.txt", 2, true}, {"second", 1, true}}));
}

TEST_F(JobsTest, AFailingCommandIsShownAndTheQueueGoesOn) {
  std::vector<std::string> shown;
  Application().OnException = [&shown](const std::exception& e) { shown.push_back(e.what()); };
  bool ranLast = false;
  Application().OnProcessMessages = [&] {
    Application().OnProcessMessages = nullptr;
    RunPrintCommand([&] { return PrintText("refused too", "x") == 1; });
    RunPrintCommand([&] {
      // Refusal lasts from the first command until here, so "refused too" fails and "last" prints.
      Fake->Printers[0].RefuseJobs = false;
      ranLast = PrintText("last", "x") == 1;
      return ranLast;
    });
  };

  // The explicit bool is needed: a body that only throws would deduce void.
  EXPECT_FALSE(RunPrintCommand([&]() -> bool {
    PrintText("first", Pages(1));
    Fake->Printers[0].RefuseJobs = true;
    throw EPrinter("first failed");
  }));

  EXPECT_EQ(shown, (std::vector<std::string>{"first failed", "The queue Fake refuses jobs"}));
  EXPECT_TRUE(ranLast);
  EXPECT_EQ(Jobs(), (std::vector<TSpooledJob>{{"first", 1, true}, {"last", 1, true}}));
}

}  // namespace
