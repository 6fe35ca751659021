#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSizeF>

#include "platform/SysUtils.h"
#include "printer/KwPrinters.h"
#include "printer/QueueSpooler.h"
#include "tests/support/ScopedSpooler.h"

using testing::ElementsAre;

namespace {

QPageSize Custom(const std::string& name, double width) {
  return QPageSize(QSizeF(width, 200), QPageSize::Millimeter, QString::fromStdString(name));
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
  EXPECT_TRUE(SelectedSetup(caps, block).Paper.isEquivalentTo(caps.Papers[1].Size));
  ASSERT_GT(MergeDevMode(caps, block->data()), 0);
  EXPECT_TRUE(SelectedSetup(caps, block).Paper.isEquivalentTo(caps.Papers[1].Size));
  EXPECT_EQ(SelectedSetup(caps, block).Paper.name().toStdString(), "A4 borderless");

  // Orientations: a block asks for landscape, a printer may start in it.
  caps.BothOrientations = true;
  caps.DefaultLandscape = true;
  block = MakeDevMode(caps);
  EXPECT_EQ(ReadDevMode(block->data()).dmFields, DM_PAPERSIZE | DM_ORIENTATION);
  EXPECT_TRUE(SelectedSetup(caps, block).Landscape);
  EXPECT_EQ(MergeDevMode(caps, nullptr), -1);
}

// Printers "P" and "Q" whose paper lists grow by one paper at every reading, so that answers from
// two readings cannot pass for one; "P"'s last paper has a name of 30 kanji.
class TGrowingService : public TPrintService {
 public:
  int Reads = 0;
  TPageSetup LastSetup;

  std::vector<TQueue> Queues() override { return {{"P", false}, {"Q", true}}; }
  std::string DefaultQueue() override { return "P"; }
  std::vector<std::string> Ports() override { return {"p:", "q:"}; }
  TQueueDriver Driver(const std::string& queue) override { return {"Growing", queue + ":"}; }
  bool Exists(const std::string& queue) override { return queue == "P" || queue == "Q"; }
  TPrinterCaps Caps(const std::string& queue) override {
    if (!Exists(queue)) throw EPrinter("no printer " + queue);
    ++Reads;
    QList<QPageSize> sizes;
    for (int i = 0; i <= Reads; ++i) sizes.append(Custom(queue + std::to_string(i), 80 + i));
    sizes.append(Custom(LongName(), 300));
    TPrinterCaps caps;
    caps.Papers = NumberPapers(sizes);
    caps.BothOrientations = true;
    return caps;
  }
  std::unique_ptr<TPrintDevice> CreateDevice(const std::string& queue,
                                             const TPageSetup& setup) override {
    if (!Exists(queue)) throw EPrinter("no printer " + queue);
    LastSetup = setup;
    return nullptr;
  }

  static std::string LongName() {
    std::string name;
    for (int i = 0; i < 15; ++i) name += "長尺";
    return name;
  }
};

// A paper list is one reading of the printer, names whole; the printer object takes it so.
TEST(QueueSpooler, PaperListIsOneReadingWithWholeNames) {
  auto owned = std::make_unique<TGrowingService>();
  TGrowingService& service = *owned;
  TQueueSpooler spooler(std::move(owned));
  std::vector<std::uint16_t> numbers;
  std::vector<std::string> names;
  ASSERT_TRUE(spooler.PaperList("P", "", nullptr, numbers, names));
  EXPECT_THAT(numbers, ElementsAre(256, 257, 258));
  EXPECT_THAT(names, ElementsAre("P0", "P1", TGrowingService::LongName()));
  EXPECT_EQ(service.Reads, 1);
  EXPECT_FALSE(spooler.PaperList("X", "", nullptr, numbers, names));
  EXPECT_TRUE(numbers.empty() && names.empty());

  TScopedSpooler inUse(std::make_unique<TQueueSpooler>(std::make_unique<TGrowingService>()));
  EXPECT_TRUE(ReadPaperList("Q", "", nullptr, numbers, names));
  EXPECT_THAT(names, ElementsAre("Q0", "Q1", TGrowingService::LongName()));
}

// Every call reads the printer afresh, so that a printer that changed is seen at once; a printer
// that is gone is refused by each call in its way; hidden queues carry the hidden attribute.
TEST(QueueSpooler, EveryCallSeesThePrinterAsItIsNow) {
  auto owned = std::make_unique<TGrowingService>();
  TGrowingService& service = *owned;
  TQueueSpooler spooler(std::move(owned));
  const std::vector<TPrinterInfo> printers = spooler.EnumPrinters();
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].Attributes, 0u);
  EXPECT_EQ(printers[1].Attributes, PRINTER_ATTRIBUTE_HIDDEN);
  std::string driver, port;
  spooler.GetDriverAndPort("Q", driver, port);
  EXPECT_EQ(port, "Q:");

  THGlobal block = spooler.DefaultDevMode("P");
  EXPECT_EQ(ReadDevMode(block->data()).dmPaperSize, 256);
  const std::unique_ptr<TPrinterHandle> handle = spooler.OpenPrinter("P");
  ASSERT_NE(handle, nullptr);
  TDevMode head = ReadDevMode(block->data());
  head.dmPaperSize = 258;  // P2: there from the second reading on
  head.dmOrientation = DMORIENT_LANDSCAPE;
  WriteDevMode(block->data(), head);
  EXPECT_GT(spooler.DocumentProperties(*handle, "P", block->data()), 0);
  EXPECT_EQ(ReadDevMode(block->data()).dmPaperSize, 258);
  spooler.CreateDC("P", block);
  EXPECT_EQ(service.LastSetup.Paper.name().toStdString(), "P2");
  EXPECT_TRUE(service.LastSetup.Landscape);
  EXPECT_EQ(service.Reads, 3);

  EXPECT_EQ(spooler.OpenPrinter("X"), nullptr);
  EXPECT_THROW(spooler.DefaultDevMode("X"), EPrinter);
  EXPECT_EQ(spooler.DocumentProperties(*handle, "X", block->data()), -1);
  EXPECT_THROW(spooler.CreateDC("X", block), EPrinter);
}

}  // namespace
