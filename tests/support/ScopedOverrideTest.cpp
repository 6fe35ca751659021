// Services replaced for a scope are back as they were when the scope ends, also when scopes nest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "printer/Printers.h"
#include "tests/support/FakeSpooler.h"
#include "tests/support/ScopedOverride.h"

namespace {

TEST(ScopedOverrideTest, NestedHandlersAreUndoneInTurn) {
  std::vector<std::string> outer, inner;
  const auto recordingInto = [](std::vector<std::string>& shown) {
    return [&shown](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(text);
      return mrOk;
    };
  };
  {
    TScopedOverride<SetMessageDlgHandler> first(recordingInto(outer));
    MessageDlg("one", TMsgDlgType::mtInformation, mbOK);
    {
      TScopedOverride<SetMessageDlgHandler> second(recordingInto(inner));
      MessageDlg("two", TMsgDlgType::mtInformation, mbOK);
    }
    MessageDlg("three", TMsgDlgType::mtInformation, mbOK);
  }
  EXPECT_EQ(outer, (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(inner, std::vector<std::string>{"two"});
}

// The printer object made over an inner spooler goes with it; the one made before is back, not a
// new one.
TEST(ScopedOverrideTest, ASpoolerComesBackWithThePrinterObjectMadeOverIt) {
  TFakeSpoolerGuard outer;
  outer->Printers = {TFakePrinter{.Name = "Outer"}};
  outer->Default = "Outer";
  TPrinter* const outerPrinter = &Printer();
  {
    TFakeSpoolerGuard inner;
    inner->Printers = {TFakePrinter{.Name = "Inner"}};
    inner->Default = "Inner";
    EXPECT_EQ(Printer().Printers(), std::vector<std::string>{"Inner"});
  }
  EXPECT_EQ(&Printer(), outerPrinter);
  EXPECT_EQ(Printer().Printers(), std::vector<std::string>{"Outer"});
  EXPECT_EQ(&Spooler(), &*outer);
}

}  // namespace
