#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSizeF>

#include "platform/QtPrinting.h"
#include "platform/SysUtils.h"
#include "printer/KwPrinters.h"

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

// Printers "P" and "Q" whose paper lists grow by one paper at every reading, so that answers from
// two readings cannot pass for one.
class TGrowingSpooler : public TCapsSpooler {
 public:
  int Reads = 0;

  std::vector<TPrinterInfo> EnumPrinters() override { return {{"P", 0}, {"Q", 0}}; }
  std::string DefaultPrinterName() override { return "P"; }
  std::vector<std::string> EnumPorts() override { return {}; }
  void GetDriverAndPort(const std::string&, std::string&, std::string&) override {}
  std::unique_ptr<TPrinterHandle> OpenPrinter(const std::string&) override { return nullptr; }
  std::unique_ptr<TPrintDevice> CreateDC(const std::string&, const THGlobal&) override {
    return nullptr;
  }

 protected:
  TPrinterCaps ReadCaps(const std::string& device) override {
    if (device != "P" && device != "Q") throw EPrinter("no printer " + device);
    ++Reads;
    QList<QPageSize> sizes;
    for (int i = 0; i <= Reads; ++i) sizes.append(Custom(device + std::to_string(i), 80 + i));
    TPrinterCaps caps;
    caps.Papers = NumberPapers(sizes);
    return caps;
  }
};

std::vector<std::string> Names(const std::vector<char>& fields, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    names.emplace_back(fields.data() + i * kPaperNameLength,
                       strnlen(fields.data() + i * kPaperNameLength, kPaperNameLength));
  return names;
}

// A paper list is a count query and two fills: one reading answers all three, so the fills never
// write more entries than the count made room for.
TEST(CapsSpooler, FillsAnswerFromTheReadingTheirCountCameFrom) {
  TGrowingSpooler spooler;
  ASSERT_EQ(spooler.DeviceCapabilities("P", "", DC_PAPERS, nullptr, nullptr), 2);
  ASSERT_EQ(spooler.DeviceCapabilities("Q", "", DC_PAPERS, nullptr, nullptr), 3);
  std::vector<std::uint16_t> numbers(8, 0xFFFF);
  std::vector<char> fields(8 * kPaperNameLength, '#');
  EXPECT_EQ(spooler.DeviceCapabilities("P", "", DC_PAPERS, numbers.data(), nullptr), 2);
  EXPECT_EQ(spooler.DeviceCapabilities("P", "", DC_PAPERNAMES, fields.data(), nullptr), 2);
  EXPECT_THAT(numbers, ElementsAre(256, 257, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
  EXPECT_THAT(Names(fields, 2), ElementsAre("P0", "P1"));
  EXPECT_EQ(fields[2 * kPaperNameLength], '#');
  EXPECT_EQ(spooler.Reads, 2);

  // The printer object's paper list, through the spooler in use.
  auto previous = SetSpooler(std::make_unique<TGrowingSpooler>());
  std::vector<std::uint16_t> listed;
  std::vector<std::string> names;
  EXPECT_TRUE(ReadPaperList("Q", "", nullptr, listed, names));
  EXPECT_EQ(static_cast<TGrowingSpooler&>(Spooler()).Reads, 1);
  SetSpooler(std::move(previous));
  EXPECT_THAT(names, ElementsAre("Q0", "Q1"));
  EXPECT_THAT(listed, ElementsAre(256, 257));
}

// Everything else reads the printer afresh, so that a printer that changed is seen at once; a
// printer that is gone is refused by each call in its way.
TEST(CapsSpooler, DeviceModesAndCountsSeeThePrinterAsItIsNow) {
  TGrowingSpooler spooler;
  THGlobal block = spooler.DefaultDevMode("P");
  EXPECT_EQ(ReadDevMode(block->data()).dmPaperSize, 256);
  TPrinterHandle handle;
  EXPECT_GT(spooler.DocumentProperties(handle, "P", block->data()), 0);
  EXPECT_EQ(spooler.DeviceCapabilities("P", "", DC_PAPERNAMES, nullptr, nullptr), 4);
  EXPECT_EQ(spooler.Reads, 3);

  EXPECT_THROW(spooler.DefaultDevMode("X"), EPrinter);
  EXPECT_EQ(spooler.DocumentProperties(handle, "X", block->data()), -1);
  std::vector<std::uint16_t> numbers(8);
  for (void* output : {static_cast<void*>(nullptr), static_cast<void*>(numbers.data())})
    EXPECT_EQ(spooler.DeviceCapabilities("X", "", DC_PAPERS, output, nullptr), -1);
  EXPECT_EQ(spooler.DeviceCapabilities("P", "", 3, nullptr, nullptr), -1);
}

}  // namespace
