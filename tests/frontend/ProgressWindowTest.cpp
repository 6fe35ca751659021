// The progress window on the offscreen platform, told by script and on a clock of the test's own:
// what it shows after each report, when it appears, what Esc does, and the cancel message.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <sstream>

#include "frontend/ProgressWindow.h"
#include "frontend/print_clipboard.h"
#include "tests/frontend/ProgressReport.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace {

const bool kEnvironment = UseWidgetsTestEnvironment();

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.Clock = [this] { return Now; };
    Window.WaitingCommands = [this] { return Waiting; };
  }

  // What the window shows after `p` at `at` milliseconds: hidden, or its texts, bar and tip.
  std::string Told(std::int64_t at, const TPrintProgress& p) {
    Now = at;
    Window.Report(p);
    if (!Window.isVisible()) return "hidden | " + Window.TipText();
    std::ostringstream shown;
    shown << Window.FileLabel->text().toStdString() << " | "
          << Window.PageLabel->text().toStdString() << " | " << Window.ProgressBar1->value()
          << "% | " << Window.WaitingLabel->text().toStdString() << " | " << Window.TipText();
    return shown.str();
  }

  TProgressWindow Window;
  std::int64_t Now = 0;
  int Waiting = 0;
};

TEST_F(ProgressWindowTest, AppearsAfterHalfASecondFollowsTheRequestAndGoesWhenItEnds) {
  using enum TProgressStage;
  EXPECT_EQ(Told(1000, At(RequestStarted, 0, "", 0, 0)), "hidden | Quillmoor");
  EXPECT_EQ(Told(1499, At(Page, 1, "a.txt", 1, 1, 10, 100)), "hidden | Quillmoor");
  EXPECT_EQ(Told(1500, At(Page, 1, "a.txt", 2, 1, 25, 100)),
            "ファイル (1/2)  a.txt | ページ 2    枚数 1 | 25% |  | "
            "Quillmoor 印刷中 1/2 25% 2ページ 1枚 a.txt");
  EXPECT_EQ(Window.windowTitle().toStdString(), "Quillmoor - 印刷中");
  EXPECT_FALSE(Window.isModal());
  Waiting = 1;
  // The tooltip stays as it was for a fifth of a second.
  EXPECT_EQ(
      Told(1600, At(DocumentDone, 1, "a.txt", 3, 2, 100, 100)),
      "ファイル (1/2)  a.txt | ページ 3    枚数 2 | 100% | このあと 1 件の印刷が待っています | "
      "Quillmoor 印刷中 1/2 25% 2ページ 1枚 a.txt");
  EXPECT_EQ(
      Told(1700, At(Page, 2, "日本語.txt", 1, 3, 1, 3)),
      "ファイル (2/2)  日本語.txt | ページ 1    枚数 3 | 33% | このあと 1 件の印刷が待っています | "
      "Quillmoor 印刷中 2/2 33% 1ページ 3枚 日本語.txt");
  EXPECT_EQ(Told(1800, At(RequestEnded, 2, "日本語.txt", 1, 3)), "hidden | Quillmoor");

  // The next request starts afresh: hidden for its first half second, no texts of the last one.
  Waiting = 0;
  EXPECT_EQ(Told(5000, At(RequestStarted, 0, "", 0, 0)), "hidden | Quillmoor");
  EXPECT_TRUE(Window.FileLabel->text().isEmpty());
  EXPECT_EQ(Told(5100, At(Page, 1, "b.txt", 1, 1, 1, 2)), "hidden | Quillmoor");
}

TEST_F(ProgressWindowTest, AShortRequestNeverShowsIt) {
  using enum TProgressStage;
  bool everShown = false;
  for (const auto& [at, p] : std::vector<std::pair<std::int64_t, TPrintProgress>>{
           {0, At(RequestStarted, 0, "", 0, 0)},
           {200, At(Page, 1, "a.txt", 1, 1, 50, 100)},
           {400, At(DocumentDone, 1, "a.txt", 2, 1, 100, 100)},
           {499, At(DocumentDone, 2, "b.txt", 1, 2, 10, 10)},
           // Ended after the half second, but no report came in between.
           {900, At(RequestEnded, 2, "b.txt", 1, 2)}}) {
    Told(at, p);
    everShown = everShown || Window.isVisible();
  }
  EXPECT_FALSE(everShown);
}

TEST_F(ProgressWindowTest, EscAsksToStopAndTheWindowStaysUntilTheRequestEnds) {
  using enum TProgressStage;
  Told(0, At(RequestStarted, 0, "", 0, 0));
  Told(600, At(Page, 1, "a.txt", 1, 1, 1, 10));
  ASSERT_TRUE(Window.isVisible());
  EXPECT_TRUE(Window.CancelBtn->isEnabled());
  EXPECT_EQ(Window.CancelBtn->text().toStdString(), "キャンセル");
  QTest::keyClick(&Window, Qt::Key_Escape);
  EXPECT_TRUE(Window.isVisible());
  EXPECT_FALSE(Window.CancelBtn->isEnabled());
  EXPECT_EQ(Window.windowTitle().toStdString(), "Quillmoor - 印刷を中止しています");
  Told(700, At(RequestEnded, 1, "a.txt", 1, 0));
  EXPECT_FALSE(Window.isVisible());
  // The next request can be cancelled again.
  Told(800, At(RequestStarted, 0, "", 0, 0));
  EXPECT_TRUE(Window.CancelBtn->isEnabled());
}

TEST(PrintCancelledTextTest, TellsTheSheetsHandedOverAndThatTheyStay) {
  EXPECT_EQ(PrintCancelledText(0), "印刷を中止しました\r\n\r\n中止までにプリンターへ送った枚数 0");
  EXPECT_EQ(PrintCancelledText(3),
            "印刷を中止しました\r\n\r\n中止までにプリンターへ送った枚数 3\r\n"
            "送ったジョブは取り消されません");
}

}  // namespace
