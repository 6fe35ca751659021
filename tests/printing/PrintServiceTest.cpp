#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSizeF>

#include "printing/PrintService.h"

using testing::ElementsAre;

namespace {

QPageSize Custom(const std::string& name, double width) {
  return QPageSize(QSizeF(width, 200), QPageSize::Millimeter, QString::fromStdString(name));
}

// A queue's papers: standard sizes keep their standard numbers, the others count from 256 in the
// queue's order, whatever Qt answers for them; a second paper of a standard number (a variant of
// it) counts as another paper, so that every entry stays choosable.
TEST(PaperNumbers, StandardNumbersAndDriverNumbersFrom256) {
  const std::vector<TPaper> papers =
      NumberPapers({Custom("Roll", 80), QPageSize(QPageSize::A4), Custom("Card", 90),
                    QPageSize(QPageSize::Letter), QPageSize(QPageSize::A4)});
  std::vector<int> numbers;
  for (const TPaper& paper : papers) numbers.push_back(paper.Number);
  EXPECT_THAT(numbers, ElementsAre(256, 9, 257, 1, 258));
  EXPECT_EQ(papers[0].Name, "Roll");
}

// A paper is found by number and page-size key: both, else the first of the number; the default
// stays within the list.
TEST(PrinterCaps, PapersFoundByNumberAndKey) {
  TPrinterCaps caps;
  EXPECT_EQ(caps.Default(), nullptr);
  EXPECT_EQ(caps.Find(9, "A4"), nullptr);
  caps.Papers = NumberPapers(
      {QPageSize(QPageSize::A4), Custom("A4 borderless", 210), QPageSize(QPageSize::Letter)});
  caps.Papers[1].Number = 9;
  caps.DefaultPaper = 7;
  EXPECT_EQ(caps.Default(), &caps.Papers[2]);
  EXPECT_EQ(caps.Find(9, caps.Papers[1].Size.key().toStdString()), &caps.Papers[1]);
  EXPECT_EQ(caps.Find(9, "Unknown"), &caps.Papers[0]);
  EXPECT_EQ(caps.Find(42, "A4"), nullptr);
}

}  // namespace
