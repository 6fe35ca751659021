// The terminal's progress line: what is written for each report, how often, and how a long name
// is cut to the terminal's width.
#include <gtest/gtest.h>

#include <sstream>

#include "frontend/TerminalProgress.h"
#include "tests/frontend/ProgressReport.h"

namespace {

TEST(TerminalProgressTest, EachFileRewritesOneLineAtMostEveryTenthSecondAndEndsItWithItsTotals) {
  std::ostringstream out;
  std::int64_t now = 0;
  TTerminalProgress line(
      out, [&now] { return now; }, [] { return 80; });
  const auto step = [&](std::int64_t at, const TPrintProgress& p) {
    now = at;
    out.str("");
    line.Report(p);
    return out.str();
  };
  using enum TProgressStage;
  EXPECT_EQ(step(0, At(RequestStarted, 0, "", 0, 0)), "");
  EXPECT_EQ(step(0, At(Page, 1, "a.txt", 1, 1, 10, 100)),
            "\r\x1b[K[1/2] a.txt  1 ページ  1 枚  10%");
  EXPECT_EQ(step(99, At(Page, 1, "a.txt", 2, 1, 20, 100)), "");
  EXPECT_EQ(step(100, At(Page, 1, "a.txt", 3, 2, 30, 100)),
            "\r\x1b[K[1/2] a.txt  3 ページ  2 枚  30%");
  EXPECT_EQ(step(101, At(DocumentDone, 1, "a.txt", 4, 2, 100, 100)),
            "\r\x1b[K[1/2] a.txt  4 ページ  2 枚\n");
  // A new file shows at once; its sheets are its own.
  EXPECT_EQ(step(102, At(Page, 2, "b.txt", 1, 3, 5, 50)),
            "\r\x1b[K[2/2] b.txt  1 ページ  1 枚  10%");
  TPrintProgress end = At(RequestEnded, 2, "b.txt", 1, 2);
  end.Cancelled = true;
  EXPECT_EQ(step(103, end), "  中止しました\n");
  // Nothing is left open to end.
  EXPECT_EQ(step(104, end), "");
}

TEST(TerminalProgressTest, ALongNameLosesItsFrontSoTheLineFitsTheTerminal) {
  struct TCase {
    std::string Name;
    int Columns;
    std::string Text;
  } cases[] = {
      {"short.txt", 80, "[1/2] short.txt  3 ページ  2 枚  50%"},
      // 40 columns less one, less 6 for the place and 21 for the figures: 12 for the name.
      {"a-rather-long-log-file-name.log", 40, "[1/2] …le-name.log  3 ページ  2 枚  50%"},
      // Wide characters take two columns each.
      {"日本語のとても長いファイル名.txt", 40, "[1/2] …イル名.txt  3 ページ  2 枚  50%"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPrintProgress p = At(TProgressStage::Page, 1, c.Name, 3, 2, 50, 100);
    EXPECT_EQ(TerminalProgressText(p, 2, c.Columns, false), c.Text);
  }
}

}  // namespace
