#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSizeF>

#include "platform/QtPrinting.h"

using testing::ElementsAre;

namespace {

QPageSize Custom(const std::string& name, double width) {
  return QPageSize(QSizeF(width, 200), QPageSize::Millimeter, QString::fromStdString(name));
}

// A queue's papers: standard sizes keep their DMPAPER numbers, the others count from 256 in the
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

// Names are 64-byte fields: zero-padded when shorter, full without a zero byte at 64 bytes, and a
// longer UTF-8 name is cut before the character that does not fit.
TEST(PaperNames, SixtyFourByteFieldsCutAtACharacterBoundary) {
  std::string japanese;
  for (int i = 0; i < 30; ++i) japanese += "用紙";  // 6 bytes a pair
  TPrinterCaps caps;
  caps.Papers =
      NumberPapers({Custom("Short", 80), Custom(std::string(64, 'x'), 81), Custom(japanese, 82)});
  ASSERT_EQ(PaperCapabilities(caps, DC_PAPERNAMES, nullptr), 3);
  std::vector<char> fields(3 * kPaperNameLength, '#');
  ASSERT_EQ(PaperCapabilities(caps, DC_PAPERNAMES, fields.data()), 3);
  EXPECT_EQ(std::string(fields.data(), kPaperNameLength),
            "Short" + std::string(kPaperNameLength - 5, '\0'));
  EXPECT_EQ(std::string(fields.data() + 64, kPaperNameLength), std::string(64, 'x'));
  EXPECT_EQ(std::string(fields.data() + 128, kPaperNameLength),
            japanese.substr(0, 63) + std::string(1, '\0'));
  EXPECT_EQ(PaperCapabilities(caps, 3, nullptr), -1);
}

// The driver's merge: a paper the queue lacks becomes its default; of two papers with one number,
// the block keeps the one it named.
TEST(DevModeMerge, UnknownPaperBecomesTheDefaultAndTheKeyPicksAmongEqualNumbers) {
  TPrinterCaps caps;
  caps.Papers = NumberPapers(
      {QPageSize(QPageSize::A4), Custom("A4 borderless", 210), QPageSize(QPageSize::Letter)});
  caps.Papers[1].Number = DMPAPER_A4;
  caps.DefaultPaper = 2;
  THGlobal block = MakeDevMode(caps);
  EXPECT_EQ(ReadDevMode(block->data()).dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(ReadDevMode(block->data()).dmFields, DM_PAPERSIZE);
  EXPECT_EQ(ReadDevMode(block->data()).dmOrientation, DMORIENT_PORTRAIT);

  TDevMode head = ReadDevMode(block->data());
  head.dmPaperSize = 4242;
  head.dmOrientation = DMORIENT_LANDSCAPE;  // the queue has one orientation only
  WriteDevMode(block->data(), head);
  ASSERT_GT(MergeDevMode(caps, block->data()), 0);
  EXPECT_EQ(ReadDevMode(block->data()).dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(ReadDevMode(block->data()).dmOrientation, DMORIENT_PORTRAIT);

  caps.DefaultPaper = 1;
  block = MakeDevMode(caps);
  EXPECT_EQ(SelectedPaper(caps, block)->Name, "A4 borderless");
  ASSERT_GT(MergeDevMode(caps, block->data()), 0);
  EXPECT_EQ(SelectedPaper(caps, block)->Name, "A4 borderless");
}

}  // namespace
