/*
 * Drives the KwPrinter object and the platform printer behind it against a fake spooler, which
 * supplies printers and paper lists and counts the calls made. Settings first go into a pending
 * copy, and ApplySettings merges that copy into the platform printer's own block. The tests
 * therefore look at both sides: Kw() for the copy, LiveDevMode() for what was applied. Printers
 * are named by two numberings, the platform's over the full list and KwPrinter's over the visible
 * ones. Both global objects hold what they enumerated, so tests that need a fresh start call
 * FinalizeKwPrinters and SetPrinterObject(nullptr).
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/FakeSpooler.h"

using ::testing::HasSubstr;

namespace {

// Only the name and the hidden attribute are set; the rest keeps the defaults of TFakePrinter.
// Tests count on these, for instance A4 portrait with a page of 4800 by 7000.
TFakePrinter MakePrinter(const std::string& name, bool hidden = false) {
  TFakePrinter printer;
  printer.Name = name;
  printer.Attributes = hidden ? PRINTER_ATTRIBUTE_HIDDEN : 0;
  return printer;
}

// A fake spooler with printers A (visible), B (hidden), C (visible); A is the default.
class KwPrinterTest : public ::testing::Test {
 protected:
  // The default is given by name, not by position, so it stays A when a test reorders the list.
  // Platform indexes are A 0, B 1, C 2; the visible numbers are A 0 and C 1.
  void SetUp() override {
    Fake->Printers = {MakePrinter("A"), MakePrinter("B", true), MakePrinter("C")};
    Fake->Default = "A";
  }
  // KwPrinter is global and would otherwise carry its snapshot and pending copy into the next
  // test.
  void TearDown() override { FinalizeKwPrinters(); }

  // Builds the object on first use, so a test can still edit the fake beforehand. A reference
  // taken from here must not be kept across FinalizeKwPrinters; call Kw() again instead.
  TKwPrinter& Kw() {
    if (KwPrinter == nullptr) InitializeKwPrinters();
    return *KwPrinter;
  }
  // Goes through the platform's full list, hidden printers included, and so checks KwPrinter's
  // numbering independently. It needs a selected printer, since an empty set gives index -1.
  std::string CurrentDevice() { return Printer().Printers()[Printer().PrinterIndex()]; }
  // Reads the block held by the platform printer, not the pending copy. This is how a test tells a
  // setting that was merely stored from one that was applied.
  TDevMode LiveDevMode() {
    std::string device, driver, port;
    THGlobal block;
    Printer().GetPrinter(device, driver, port, block);
    return ReadDevMode(GlobalLock(block));
  }
  // Sends the message through the application's hooks instead of calling MainWindowHook, so it
  // also proves that the object registered itself there.
  void Broadcast() {
    TMessage message;
    message.Msg = WM_WININICHANGE;
    Application().DispatchToHooks(message);
  }

  // Built with the fixture before SetUp and destroyed after TearDown, so finalizing still finds
  // the fake in place.
  TFakeSpoolerGuard Fake;
};

// ---------------------------------------------------------------------------------------------

TEST_F(KwPrinterTest, CheckingOperationsRaiseNoPrinterWhenAllAreHiddenOrNoneExist) {
  for (bool noneAtAll : {true, false}) {
    // Both objects hold the printers they enumerated; without dropping them the second pass would
    // still see the empty set of the first.
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    Fake->Printers =
        noneAtAll ? std::vector<TFakePrinter>{} : std::vector<TFakePrinter>{MakePrinter("H", true)};
    Fake->Default = noneAtAll ? "" : "H";
    // The text names the shared check and not the operation called, so one message fits the whole
    // list below.
    const std::string message = "TKwPrinter.CheckNoPrinter: No Printer";
    int w, h;
    const std::vector<std::function<void()>> checking = {
        [&] { Kw().SetIndex(-1); },
        [&] { Kw().GetPageSize(w, h); },
        [&] { Kw().GetSupportedSettings(); },
        [&] { Kw().SetOrientation(1); },
        [&] { Kw().GetIndex(); },
        [&] { Kw().GetPaperSizeNumber(); },
        [&] { Kw().SetPaperSizeNumber(9); },
        [&] { Kw().HasPaperSizeNumber(9); },
        [&] { Kw().GetNumPaperSizes(); },
        [&] { Kw().GetPaperSizeNumbers(0); },
        [&] { Kw().GetPaperSizeNames(); },
        [&] { Kw().GetPaperSizeIndex(); },
    };
    for (const auto& action : checking)
      ExpectThrowWithMessage<EKwPrinterNoPrinter>(action, message);
  }
}

TEST_F(KwPrinterTest, JobOperationsDoNotCheckForVisiblePrinters) {
  Fake->Printers = {MakePrinter("H", true)};
  Fake->Default = "H";
  // The hidden default printer still prints: the job operations leave the check to their callers.
  Kw().BeginDoc("job");
  Kw().Canvas().TextOut(1, 2, "x");
  Kw().NewPage();
  Kw().EndDoc();
  EXPECT_EQ(Fake->Recorder.Of(TCallKind::StartDoc).size(), 1u);
  // NewPage closes the first page and EndDoc the second, hence two page ends for a single NewPage.
  EXPECT_EQ(Fake->Recorder.Of(TCallKind::EndPage).size(), 2u);
  EXPECT_EQ(Fake->Recorder.Of(TCallKind::EndDoc).size(), 1u);
}

TEST_F(KwPrinterTest, NumberingLeavesHiddenPrintersOut) {
  // Visible number 1 is C at platform index 2, because hidden B at platform index 1 is skipped.
  // GetIndex has to undo the same mapping.
  Kw().SetIndex(1);
  EXPECT_EQ(CurrentDevice(), "C");
  EXPECT_EQ(Kw().GetIndex(), 1);
  Kw().SetIndex(0);
  EXPECT_EQ(CurrentDevice(), "A");
  EXPECT_EQ(Kw().GetIndex(), 0);

  // 2 is a legal platform index here, but with two visible printers the numbers end at 1.
  ExpectThrowWithMessage<EKWPrinterRangeError>([&] { Kw().SetIndex(2); },
                                               "TKwPrinter.SetIndex: Index is out of Range");
  // -1 is taken as the request for the default printer, so -2 is the first negative number that is
  // out of range.
  ExpectThrowWithMessage<EKWPrinterRangeError>([&] { Kw().SetIndex(-2); },
                                               "TKwPrinter.SetIndex: Index is out of Range");

  Printer().SetPrinterIndex(1);  // the platform's own index on hidden B
  // A hidden printer has no visible number, so the query raises instead of answering with that of
  // a neighbour.
  ExpectThrowWithMessage<EKwPrinterIllegalIndex>(
      [&] { Kw().GetIndex(); }, "TKwPrinter.GetIndex: Printers.PrinterIndex is Illegal");
}

TEST_F(KwPrinterTest, SetIndexKeepsChangesForTheCurrentPrinterAndDropsThemForAnother) {
  Kw().SetIndex(0);
  Kw().SetOrientation(1);
  ASSERT_TRUE(Kw().IsModified());

  // Selecting the printer that is already current must not cost the user the pending changes.
  Kw().SetIndex(0);
  EXPECT_TRUE(Kw().IsModified());
  EXPECT_TRUE(Kw().HasDevModeCopy());

  Kw().SetIndex(1);
  EXPECT_FALSE(Kw().IsModified());
  EXPECT_FALSE(Kw().HasDevModeCopy());
  // The landscape setting was only in the dropped copy and was never merged, so C still has its
  // own portrait.
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_PORTRAIT);
}

TEST_F(KwPrinterTest, SetIndexMinusOneAlwaysReselectsTheDefaultWithDriverDefaults) {
  Kw().SetIndex(-1);
  Kw().SetOrientation(1);
  // Makes landscape live, so that the portrait seen after the next SetIndex(-1) can only come from
  // a reset to the driver's defaults.
  Kw().ApplySettings();
  ASSERT_EQ(LiveDevMode().dmOrientation, DMORIENT_LANDSCAPE);

  Kw().SetIndex(-1);  // A is already current; it is reset all the same
  EXPECT_EQ(CurrentDevice(), "A");
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_PORTRAIT);

  Kw().SetIndex(1);
  Kw().SetIndex(-1);
  EXPECT_EQ(CurrentDevice(), "A");
}

TEST_F(KwPrinterTest, ApplySettingsMergesOnceAndLeavesNoCopy) {
  Kw().SetIndex(-1);
  // Taken after the selection, so that merges made while selecting do not count.
  const int calls = Fake->DocumentPropertiesCalls;

  // Orientation 0 is portrait and 1 is landscape. Storing the value already in force does not mark
  // the copy as modified, and ApplySettings then makes no driver call.
  Kw().SetOrientation(0);  // already portrait: nothing to apply
  EXPECT_FALSE(Kw().IsModified());
  Kw().ApplySettings();
  EXPECT_EQ(Fake->DocumentPropertiesCalls, calls);

  int w, h;
  Kw().GetPageSize(w, h);
  EXPECT_EQ(w, 4800);
  EXPECT_EQ(h, 7000);

  Kw().SetOrientation(1);
  Kw().SetPaperSizeNumber(DMPAPER_A3);
  Kw().ApplySettings();
  // Two changes cost one merge, and the merged block must carry both of them.
  EXPECT_EQ(Fake->DocumentPropertiesCalls, calls + 1);
  EXPECT_FALSE(Kw().IsModified());
  EXPECT_FALSE(Kw().HasDevModeCopy());
  // -1 says that no printer's settings are held. The queries below still answer, so they take the
  // settings anew from the platform printer.
  EXPECT_EQ(Kw().GetInfoPrinterIndex(), -1);
  EXPECT_EQ(Fake->LastMerged.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Fake->LastMerged.dmPaperSize, DMPAPER_A3);

  Kw().GetPageSize(w, h);
  // The fake's page turns with the orientation but does not grow with A3: 4800 by 7000 becomes
  // 7000 by 4800.
  EXPECT_EQ(w, 7000);
  EXPECT_EQ(h, 4800);
  EXPECT_EQ(Kw().GetPaperSizeNumber(), DMPAPER_A3);
}

TEST_F(KwPrinterTest, ApplySettingsKeepsTheDriversPrivatePartAndPort) {
  Fake->Printers[0].Port = "usb://one";
  Kw().SetIndex(-1);
  Kw().SetOrientation(1);
  Kw().ApplySettings();
  std::string device, driver, port;
  THGlobal block;
  Printer().GetPrinter(device, driver, port, block);
  // A block is a TDevMode followed by the driver's private bytes. Code that copied only
  // sizeof(TDevMode) bytes would lose this tail.
  ASSERT_EQ(GlobalSize(block), sizeof(TDevMode) + Fake->Printers[0].PrivateTail.size());
  EXPECT_EQ(std::vector<unsigned char>(block->begin() + sizeof(TDevMode), block->end()),
            Fake->Printers[0].PrivateTail);
  EXPECT_EQ(port, "usb://one");
}

TEST_F(KwPrinterTest, SupportedSettingsMapsFieldBitsAndNeverSetsBitsAbove16) {
  struct Case {
    std::uint32_t Fields;
    std::uint32_t Expected;
  };
  // The flags are packed, not copied: DM_COPIES is field bit 8 but flag 5, and field bits 27 and
  // 28 become flags 15 and 16. With all field bits set the result is 0x1FFFF, flags 0 to 16. Bits
  // without a flag, as in the last case, add nothing.
  const Case cases[] = {
      {0xFFFFFFFFu, 0x1FFFFu},
      {DM_ORIENTATION, 1u << 0},
      {DM_PAPERSIZE, 1u << 1},
      {DM_COPIES, 1u << 5},
      {DM_LOGPIXELS, 1u << 14},
      {1u << 27 | 1u << 28, 1u << 15 | 1u << 16},
      {1u << 5 | 1u << 18 | 1u << 31, 0u},
  };
  for (const Case& c : cases) {
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    // Only A gets the case's fields, and SetIndex(-1) below reads them because A is the default.
    Fake->Printers[0].Fields = c.Fields;
    Kw().SetIndex(-1);
    EXPECT_EQ(Kw().GetSupportedSettings(), c.Expected) << std::hex << c.Fields;
  }
}

TEST_F(KwPrinterTest, OrientationNeedsItsFlag) {
  Fake->Printers[0].Fields = DM_PAPERSIZE;
  ExpectThrowWithMessage<EKwPrinterNotSupported>(
      [&] { Kw().SetOrientation(1); }, "TKwPrinter.SetOrientation: Orientation is not Supported");
  // The refusal comes before anything is stored, so a later ApplySettings has nothing to merge.
  EXPECT_FALSE(Kw().IsModified());
}

TEST_F(KwPrinterTest, PaperOperationsWithoutPaperSizeSupportRaiseTheirOwnMessage) {
  Fake->Printers[0].Fields = DM_ORIENTATION;
  // Messages are compared in full, and the method named in one is not always the method called:
  // GetPaperSizeNumbers reports GetPaperSizeNumber. A text changed in the unit has to change here
  // too.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { Kw().GetPaperSizeNumber(); },
       "TKwPrinter.GetPaperSizeNumber: PaperSize is not Supported"},
      {[&] { Kw().SetPaperSizeNumber(9); },
       "TKwPrinter.SetPaperSizeNumber: PaperSize is not Supported"},
      {[&] { Kw().HasPaperSizeNumber(9); },
       "TKwPrinter.HasPaperNumber: PaperSize is not Supported"},
      {[&] { Kw().GetNumPaperSizes(); }, "TKwPrinter.GetNumPaperSize: PaperSize is not Supported"},
      {[&] { Kw().GetPaperSizeNumbers(0); },
       "TKwPrinter.GetPaperSizeNumber: PaperSize is not Supported"},
      {[&] { Kw().GetPaperSizeNames(); },
       "TKwPrinter.GetPaperSizeNames: PaperSize is not Supported"},
      {[&] { Kw().GetPaperSizeIndex(); },
       "TKwPrinter.GetPaperSizeIndex: PaperSize is not Supported"},
  };
  for (const auto& [action, message] : cases)
    ExpectThrowWithMessage<EKwPrinterNotSupported>(action, message);
  EXPECT_FALSE(Kw().IsModified());
}

TEST_F(KwPrinterTest, WithoutAPaperListTheListOperationsRaiseNoInfo) {
  // Zero is an empty list and -1 a count the driver could not give; both must be treated as no
  // list at all.
  for (int count : {0, -1}) {
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    Fake->Printers[0].OverridePaperCount = true;
    Fake->Printers[0].PaperCount = count;
    Kw().SetIndex(-1);
    // Bit 0 stands for the paper list.
    EXPECT_EQ(Kw().GetAvailableInfo() & 1, 0);

    // The printer does support paper sizes here, so these operations pass that check and fail on
    // the missing list, with a different exception type.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { Kw().HasPaperSizeNumber(9); },
         "TKwPrinter.HasPapserSizeNumber: No PaperSize Info Available"},
        {[&] { Kw().GetNumPaperSizes(); },
         "TKwPrinter.GetNumPaperSizes: No Papersize Info Available"},
        {[&] { Kw().GetPaperSizeNumbers(0); },
         "TKwPrinter.GetNumPaperSizeNumbers: No Papersize Info Available"},
        {[&] { Kw().GetPaperSizeNames(); },
         "TKwPrinter.GetPaperSizeNames: No Papersize Info Available"},
        {[&] { Kw().GetPaperSizeIndex(); },
         "TKwPrinter.GetPaperSizeIndex: No Papersize Info Available"},
    };
    for (const auto& [action, message] : cases)
      ExpectThrowWithMessage<EKwPrinterNoInfo>(action, message);

    // The settings copy still works.
    EXPECT_EQ(Kw().GetPaperSizeNumber(), DMPAPER_A4);
    // Setting a paper does not consult the list, so A3 is accepted although no list could confirm
    // it.
    Kw().SetPaperSizeNumber(DMPAPER_A3);
    EXPECT_TRUE(Kw().IsModified());
  }
}

TEST_F(KwPrinterTest, PaperListPositionsAndRanges) {
  // A4 appears twice to show which entry wins, and 40000 exceeds the signed 16-bit range to show
  // that list numbers are read as unsigned.
  Fake->Printers[0].PaperNumbers = {DMPAPER_LETTER, DMPAPER_A4, DMPAPER_A4, 40000};
  // A driver's name of 30 kanji (90 bytes) comes through whole.
  std::string longName;
  for (int i = 0; i < 15; ++i) longName += "長尺";
  const std::vector<std::string> names = {"Letter", "A4", "A4 again", longName};
  Fake->Printers[0].PaperNames = names;
  Kw().SetIndex(-1);

  EXPECT_EQ(Kw().GetNumPaperSizes(), 4);
  EXPECT_EQ(Kw().GetPaperSizeIndex(), 1);  // the first of two A4 entries
  EXPECT_EQ(Kw().GetPaperSizeNumbers(3), 40000);
  EXPECT_EQ(Kw().GetPaperSizeNames(), names);

  // -1 and 4 lie just outside the valid positions 0 to 3.
  for (int position : {-1, 4})
    ExpectThrowWithMessage<EKWPrinterRangeError>(
        [&] { Kw().GetPaperSizeNumbers(position); },
        "TKwPrinter.GetPaperNumbers: Index is our of range");

  EXPECT_TRUE(Kw().HasPaperSizeNumber(40000));
  EXPECT_FALSE(Kw().HasPaperSizeNumber(DMPAPER_A5));
  EXPECT_FALSE(Kw().IsModified());
  // The argument is -25536, which has the same low 16 bits as 40000. Both sides are compared as
  // int, so they differ.
  EXPECT_FALSE(Kw().HasPaperSizeNumber(40000 - 65536));  // widened, never sign-folded
}

TEST_F(KwPrinterTest, SetPaperSizeNumberStoresTheLow16Bits) {
  Kw().SetIndex(-1);
  Kw().SetPaperSizeNumber(DMPAPER_A4);
  EXPECT_FALSE(Kw().IsModified());

  // 0x10000 + 9 is 65545. The whole number is compared with the current 9 and counts as a change,
  // yet only the low 16 bits are stored, which are 9 again.
  Kw().SetPaperSizeNumber(0x10000 + DMPAPER_A4);
  EXPECT_TRUE(Kw().IsModified());
  EXPECT_EQ(Kw().GetPaperSizeNumber(), DMPAPER_A4);

  // The field is signed and 16 bits wide, so 40000 reads back as -25536.
  Kw().SetPaperSizeNumber(40000);
  EXPECT_EQ(Kw().GetPaperSizeNumber(), 40000 - 65536);
}

TEST_F(KwPrinterTest, CurrentPaperMissingFromTheListHasNoIndex) {
  // The settings give -25536 while the list gives 40000. The bits are the same but the numbers are
  // not, so the lookup finds no position and raises.
  Fake->Printers[0].PaperSize = 40000 - 65536;
  Fake->Printers[0].PaperNumbers = {DMPAPER_A4, 40000};
  Fake->Printers[0].PaperNames = {"A4", "Custom"};
  Kw().SetIndex(-1);
  EXPECT_EQ(Kw().GetPaperSizeNumber(), 40000 - 65536);
  ExpectThrowWithMessage<EKWPrinterPaperSizeError>(
      [&] { Kw().GetPaperSizeIndex(); }, "TKwPrinter.GetPaperSizeIndex: Cannot Get Paper Index");
}

TEST_F(KwPrinterTest, CapabilityCacheReloadsOnlyWhenThePrinterChanges) {
  Kw().SetIndex(-1);
  // Taken after SetIndex, which has already loaded the list, as the three queries below add no
  // reading.
  const int calls = Fake->PaperListCalls;
  Kw().GetNumPaperSizes();
  Kw().GetPaperSizeNames();
  Kw().HasPaperSizeNumber(9);
  EXPECT_EQ(Fake->PaperListCalls, calls);

  Fake->Printers[2].PaperNumbers = {DMPAPER_B5};
  Fake->Printers[2].PaperNames = {"B5"};
  Printer().SetPrinterIndex(2);  // changed behind the object's back
  // The query itself notices that the platform's index moved; no broadcast was sent.
  EXPECT_EQ(Kw().GetNumPaperSizes(), 1);
  EXPECT_EQ(Fake->PaperListCalls, calls + 1);
}

TEST_F(KwPrinterTest, InternalFailuresRaiseAssertionsNamingTheUnitAndStillHandTheBlockBack) {
  Kw().SetIndex(-1);
  // The first pass fails at opening the printer, the second at merging the settings.
  for (bool cannotOpen : {true, false}) {
    Fake->Printers[0].CannotOpen = cannotOpen;
    Fake->Printers[0].RejectDevMode = !cannotOpen;
    // Without a change ApplySettings would return before reaching the failure. Portrait counts as
    // a change in the second pass only because the block handed back after the first failure holds
    // landscape.
    Kw().SetOrientation(cannotOpen ? 1 : 0);  // a change each time
    // Matches the text only up to the line number, so edits to the unit do not break the test.
    ExpectThrowWithMessage<EAssertionFailed>([&] { Kw().ApplySettings(); },
                                             HasSubstr("Assertion failure (kwprinters, line "));
    EXPECT_FALSE(Kw().IsModified());
    // The platform printer got its block back: it still prints.
    Kw().BeginDoc("after");
    Kw().EndDoc();
  }
}

TEST_F(KwPrinterTest, OverlongPrinterNamesAreRefused) {
  Fake->Printers = {MakePrinter(std::string(512, 'P'))};
  Fake->Default = Fake->Printers[0].Name;
  EXPECT_THROW(Kw().SetIndex(-1), EKwPrinter);
}

TEST_F(KwPrinterTest, RefreshTakesTheDevModeAnew) {
  Kw().SetIndex(-1);
  Kw().SetOrientation(1);
  Kw().Refresh();
  EXPECT_FALSE(Kw().IsModified());
  // Refresh loads the settings again at once and so names printer 0, where ApplySettings leaves
  // -1.
  EXPECT_EQ(Kw().GetInfoPrinterIndex(), 0);
  EXPECT_EQ(LiveDevMode().dmOrientation, DMORIENT_PORTRAIT);
}

// ---------------------------------------------------------------------------------------------
// Change tracking

TEST_F(KwPrinterTest, PrinterSetChangesReplaceTheSnapshotAndThePlatformPrinter) {
  // One change of each kind: a printer added, removed, renamed, hidden and moved. The name A
  // survives them all, so the default stays valid.
  const std::vector<std::function<void(TFakeSpooler&)>> changes = {
      [](TFakeSpooler& f) { f.Printers.push_back(MakePrinter("D")); },
      [](TFakeSpooler& f) { f.Printers.pop_back(); },
      [](TFakeSpooler& f) { f.Printers[2].Name = "C2"; },
      [](TFakeSpooler& f) { f.Printers[2].Attributes = PRINTER_ATTRIBUTE_HIDDEN; },
      [](TFakeSpooler& f) { std::swap(f.Printers[0], f.Printers[2]); },
  };
  for (const auto& change : changes) {
    Fake->Printers = {MakePrinter("A"), MakePrinter("B", true), MakePrinter("C")};
    FinalizeKwPrinters();
    SetPrinterObject(nullptr);
    // Selects C, so that finding the default selected afterwards proves a new selection.
    Kw().SetIndex(1);
    Kw().SetOrientation(1);
    int fired = 0;
    Kw().OnChange = [&](TKwPrinter& sender) {
      EXPECT_EQ(&sender, KwPrinter);
      ++fired;
    };
    change(*Fake);
    Broadcast();

    // One broadcast must fire the handler once, however many things it finds changed.
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(Kw().HasDevModeCopy());
    EXPECT_FALSE(Kw().IsModified());
    EXPECT_EQ(Kw().GetInfoPrinterIndex(), -1);
    EXPECT_EQ(Kw().GetAllPrinters().Count, Fake->Printers.size());
    // A new platform printer object: it enumerated the new set and selected the default again.
    std::vector<std::string> names;
    for (const TFakePrinter& p : Fake->Printers) names.push_back(p.Name);
    EXPECT_EQ(Printer().Printers(), names);
    EXPECT_EQ(CurrentDevice(), Fake->Default);
  }
}

TEST_F(KwPrinterTest, UnchangedPrintersFireOnlyWhenThePortsChange) {
  // The two spellings of LPT1: differ only in letter case; the port list keeps the first and drops
  // the second.
  Fake->Ports = {"LPT1:", "lpt1:", "FILE:"};
  int fired = 0;
  Kw().OnChange = [&](TKwPrinter&) { ++fired; };
  Kw().SetIndex(-1);
  Kw().SetOrientation(1);

  Broadcast();  // the first broadcast fills the empty port list
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Kw().GetPorts(), (std::vector<std::string>{"LPT1:", "FILE:"}));

  Broadcast();
  EXPECT_EQ(fired, 1);

  // Against the stored LPT1: and FILE: only the letter case differs. Duplicates are found without
  // regard to case, but a change is found with it, so this fires.
  Fake->Ports = {"lpt1:", "FILE:"};  // compared with letter case
  Broadcast();
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(Kw().IsModified());  // same printers: the settings copy stays
}

TEST_F(KwPrinterTest, OtherMessagesAreLeftAlone) {
  Kw().SetIndex(-1);
  Kw().SetOrientation(1);
  const int enumerations = Fake->EnumPrintersCalls;
  TMessage message;
  // Any message other than WM_WININICHANGE will do here; it must not cause an enumeration.
  message.Msg = 0x0010;
  EXPECT_FALSE(Kw().MainWindowHook(message));
  EXPECT_EQ(Fake->EnumPrintersCalls, enumerations);
  EXPECT_TRUE(Kw().IsModified());

  message.Msg = WM_WININICHANGE;
  // The hook answers false even for the message it acts on, so it does not claim it for itself.
  EXPECT_FALSE(Kw().MainWindowHook(message));
}

TEST_F(KwPrinterTest, APrinterSetChangeDuringAJobEndsItAndTheNextPageFails) {
  Kw().SetIndex(-1);
  Kw().BeginDoc("running");
  Fake->Printers.push_back(MakePrinter("D"));
  Broadcast();
  EXPECT_EQ(Fake->Recorder.Of(TCallKind::EndDoc).size(), 1u);  // pages so far handed over
  // The broadcast put a new platform printer in place, and that one has no job running.
  EXPECT_THROW(Kw().NewPage(), EPrinter);
  EXPECT_THROW(Kw().EndDoc(), EPrinter);
}

TEST_F(KwPrinterTest, FailedEnumerationFailsConstruction) {
  // Printers are enumerated during construction, so the error comes out of InitializeKwPrinters
  // and not out of a later query.
  Fake->FailEnumeration = true;
  EXPECT_THROW(InitializeKwPrinters(), EOSError);
}

}  // namespace
