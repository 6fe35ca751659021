/*
 * Drives TTrayIcon from both sides without a real notification area. Requests going out are caught
 * by a replacement shell handler, which records them in Calls and answers with AcceptAdd or
 * AcceptModify; mouse messages coming in are handed straight to the callback window with the
 * icon's id. ClickTest also replaces the single-click timer, so that a test decides when a wait
 * ends, and MenuTest adds a popup menu and a known cursor position. Most counts of Calls build on
 * the one add request that ShownIcon leaves behind.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QStyleHints>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/TrayIcon.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace {

const bool kEnvironment = UseWidgetsTestEnvironment();

constexpr const char* kCannotRegister = "タスクトレイにアイコンを登録できません。";
// In milliseconds. One test really sits out this time plus 50, so a larger value makes it slower.
constexpr int kDoubleClickTime = 150;

// The fields of one request that the tests compare, copied while the handler runs.
struct TShellCall {
  unsigned Message;
  unsigned Id;
  unsigned Flags;
  std::string Tip;
  bool HasIcon;
};

// A notification area that records every request and refuses when told to.
class TrayIconTest : public testing::Test {
 protected:
  void SetUp() override {
    // The single-click wait is derived from this application-wide setting, so it is set before an
    // icon receives clicks.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(kDoubleClickTime);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    Picture = QIcon(pixmap);
  }
  // An icon with a picture, shown in the notification area.
  std::unique_ptr<TTrayIcon> ShownIcon() {
    // The picture has to come before SetVisible, which does nothing for an icon without one. Calls
    // then holds one NIM_ADD, so what a test causes afterwards starts at Calls[1].
    auto icon = std::make_unique<TTrayIcon>(nullptr);
    icon->SetIcon(&Picture);
    icon->SetVisible(true);
    return icon;
  }

  // The icon's id travels in the first message parameter and the mouse message in the second.
  // There is no room for a position, so handlers get the cursor's.
  void Send(const TTrayIcon& icon, std::uint32_t mouseMessage) {
    TMessage message{WM_TRAYICON, static_cast<std::uintptr_t>(icon.IconId()),
                     static_cast<std::intptr_t>(mouseMessage)};
    CallbackWindow()->WndProc(message);
  }

  std::vector<TShellCall> Calls;
  bool AcceptAdd = true;
  bool AcceptModify = true;
  QIcon Picture;

 private:
  // Declared after the members its handler uses, so it is set up after them and destroyed before
  // them.
  TScopedOverride<SetShellNotifyIconHandler> RecordCalls{
      [this](unsigned message, const TNotifyIconData& data) {
        Calls.push_back({message, data.uID, data.uFlags, data.szTip, !data.hIcon.isNull()});
        // NIM_DELETE gets the AcceptModify answer as well.
        return message == NIM_ADD ? AcceptAdd : AcceptModify;
      }};
};

void ExpectCannotRegister(const std::function<void()>& action) {
  ExpectThrowWithMessage<EOutOfMemory>(action, kCannotRegister);
}

// Follows one icon through its life: no request without a picture, none for a picture set while
// hidden, then one each for showing, changing the tip and hiding.
TEST_F(TrayIconTest, VisibleAddsAndRemovesWithTipAndFlags) {
  TTrayIcon icon(nullptr);
  icon.SetVisible(true);  // no picture yet
  EXPECT_FALSE(icon.Visible());
  EXPECT_TRUE(Calls.empty());

  icon.SetIcon(&Picture);
  EXPECT_TRUE(Calls.empty());  // not shown: nothing to modify
  icon.SetTipHelp("Quillmoor");
  icon.SetVisible(true);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Message, NIM_ADD);
  EXPECT_EQ(Calls[0].Id, static_cast<unsigned>(icon.IconId()));
  EXPECT_EQ(Calls[0].Flags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  EXPECT_EQ(Calls[0].Tip, "Quillmoor");
  EXPECT_TRUE(Calls[0].HasIcon);

  icon.SetTipHelp("");
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].Message, NIM_MODIFY);
  // An empty tip is sent by leaving out NIF_TIP, not by sending an empty text.
  EXPECT_EQ(Calls[1].Flags, NIF_MESSAGE | NIF_ICON);

  icon.SetVisible(false);
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[2].Message, NIM_DELETE);
  // Hiding an icon that is already hidden sends no second delete.
  icon.SetVisible(false);
  EXPECT_EQ(Calls.size(), 3u);
}

TEST_F(TrayIconTest, WithoutTipTheIconIsAddedWithoutTooltip) {
  TTrayIcon icon(nullptr);
  icon.SetTipHelp("");
  icon.SetIcon(&Picture);
  icon.SetVisible(true);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Flags, NIF_MESSAGE | NIF_ICON);
}

// The limit applies before the comparison with the stored tip, so a text that differs only after
// character 62 sends no request.
TEST_F(TrayIconTest, TipHelpKeepsSixtyTwoCharacters) {
  const auto icon = ShownIcon();
  EXPECT_EQ(icon->TipHelp(), "TipHelp");
  const std::string ascii70(70, 'a');
  icon->SetTipHelp(ascii70);
  EXPECT_EQ(icon->TipHelp(), std::string(62, 'a'));
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].Message, NIM_MODIFY);
  EXPECT_EQ(Calls[1].Tip, std::string(62, 'a'));

  icon->SetTipHelp(std::string(62, 'a') + "bbbbbbbb");  // same first 62: no change
  EXPECT_EQ(Calls.size(), 2u);

  std::string japanese;
  for (int i = 0; i < 70; ++i) japanese += "字";
  icon->SetTipHelp(japanese);
  // Characters are counted, not bytes: this one takes three bytes in UTF-8, so 62 of them are 186
  // bytes.
  EXPECT_EQ(icon->TipHelp(), japanese.substr(0, 62 * 3));
}

TEST_F(TrayIconTest, IconIsCopiedAndClearingItHidesTheIcon) {
  const auto icon = ShownIcon();
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  {
    // This QIcon is gone before the picture is read back, so the tray icon must hold a copy of its
    // own.
    const QIcon red(pixmap);
    icon->SetIcon(&red);
  }
  EXPECT_EQ(icon->Icon().pixmap(16, 16).toImage().pixel(0, 0), qRgb(255, 0, 0));
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].Message, NIM_MODIFY);

  // Setting the icon to its own picture counts as no change and must not lose it.
  icon->SetIcon(&icon->Icon());
  EXPECT_EQ(Calls.size(), 2u);

  // A null pointer clears the picture, and since an icon without one cannot be shown, it is also
  // removed.
  icon->SetIcon(nullptr);
  EXPECT_TRUE(icon->Icon().isNull());
  EXPECT_FALSE(icon->Visible());
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[2].Message, NIM_DELETE);
}

// Visible keeps the wish, not the outcome: it stays true after the refused add. A second
// SetVisible(true) is then no change, and only hiding first leads to a new attempt.
TEST_F(TrayIconTest, RefusedAddRaisesAndIsRetriedOnlyAfterHiding) {
  TTrayIcon icon(nullptr);
  icon.SetIcon(&Picture);
  AcceptAdd = false;
  ExpectCannotRegister([&] { icon.SetVisible(true); });
  EXPECT_TRUE(icon.Visible());
  icon.SetVisible(true);  // unchanged: no new attempt
  EXPECT_EQ(Calls.size(), 1u);

  AcceptAdd = true;
  icon.SetVisible(false);  // never added: nothing to delete
  EXPECT_EQ(Calls.size(), 1u);
  icon.SetVisible(true);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].Message, NIM_ADD);

  // A refused change raises the same error as a refused add.
  AcceptModify = false;
  ExpectCannotRegister([&] { icon.SetTipHelp("Quillmoor"); });
}

TEST_F(TrayIconTest, DestroyingRemovesTheIcon) {
  ShownIcon().reset();
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].Message, NIM_DELETE);
}

TEST_F(TrayIconTest, AnimateRateAtLeastHundred) {
  TTrayIcon icon(nullptr);
  EXPECT_EQ(icon.AnimateRate(), 500);
  // Rates below 100 are raised to 100, so 30 and 99 both store 100, while 250 is kept.
  for (const auto& [rate, stored] : {std::pair{30, 100}, {99, 100}, {100, 100}, {250, 250}}) {
    icon.SetAnimateRate(rate);
    EXPECT_EQ(icon.AnimateRate(), stored) << rate;
  }
}

// A new id is one more than that of the last icon in the list, not the lowest free one. With ids
// 1, 2 and 3, dropping the last gives 3 out again; erasing 2 leaves 1 and 3, and the next is 4.
TEST_F(TrayIconTest, AtMostAHundredIconsWithIdsCountedFromTheLast) {
  std::vector<std::unique_ptr<TTrayIcon>> icons;
  for (int i = 0; i < 3; ++i) icons.push_back(std::make_unique<TTrayIcon>(nullptr));
  EXPECT_EQ(icons[0]->IconId(), 1);
  EXPECT_EQ(icons[2]->IconId(), 3);
  icons.pop_back();  // the last id is given out again
  icons.push_back(std::make_unique<TTrayIcon>(nullptr));
  EXPECT_EQ(icons.back()->IconId(), 3);
  icons.erase(icons.begin() + 1);  // ids stay unique
  icons.push_back(std::make_unique<TTrayIcon>(nullptr));
  EXPECT_EQ(icons.back()->IconId(), 4);

  while (icons.size() < kMaxTrayIcons) icons.push_back(std::make_unique<TTrayIcon>(nullptr));
  // At the limit the constructor itself raises. The failed attempt must not use up a place, as
  // removing one icon is enough to create another.
  ExpectCannotRegister([] { TTrayIcon tooMany(nullptr); });
  icons.pop_back();
  const int last = icons.back()->IconId();
  EXPECT_EQ(TTrayIcon(nullptr).IconId(), last + 1);
}

// Which event each mouse message raises when no menu is set, and with which button and shift.
TEST_F(TrayIconTest, MouseMessagesBecomeEvents) {
  const auto icon = ShownIcon();
  std::vector<std::string> events;
  const auto name = [](TMouseButton button) {
    return button == TMouseButton::mbLeft    ? "left"
           : button == TMouseButton::mbRight ? "right"
                                             : "middle";
  };
  // Read once before the messages are sent, as the handler must report this position.
  const QPoint cursor = QCursor::pos();
  icon->OnMouseDown = [&](QObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    EXPECT_EQ(sender, icon.get());
    EXPECT_EQ(QPoint(x, y), cursor);
    events.push_back(std::string("down ") + name(button) + " " + std::to_string(shift));
  };
  // The released button is still part of the shift state in an up event.
  icon->OnMouseUp = [&](QObject*, TMouseButton button, TShiftState shift, int, int) {
    events.push_back(std::string("up ") + name(button) + " " + std::to_string(shift));
  };
  icon->OnMouseMove = [&](QObject*, TShiftState shift, int, int) {
    events.push_back("move " + std::to_string(shift));
  };
  icon->OnDblClick = [&](QObject*) { events.push_back("double"); };
  const std::pair<std::uint32_t, std::string> cases[] = {
      {WM_MOUSEMOVE, "move 0"},
      {WM_LBUTTONDOWN, "down left " + std::to_string(ssLeft)},
      {WM_LBUTTONUP, "up left " + std::to_string(ssLeft)},
      {WM_LBUTTONDBLCLK, "double"},
      {WM_RBUTTONDOWN, "down right " + std::to_string(ssRight)},
      {WM_RBUTTONUP, "up right " + std::to_string(ssRight)},
      {WM_MBUTTONDOWN, "down middle " + std::to_string(ssMiddle)},
      {WM_MBUTTONUP, "up middle " + std::to_string(ssMiddle)},
      {0x206, ""},  // right double click
      {0x209, ""},  // middle double click
  };
  for (const auto& [message, expected] : cases) {
    events.clear();
    Send(*icon, message);
    // Comparing the whole list also catches an additional event, such as a down beside the double
    // click.
    EXPECT_EQ(events,
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected})
        << std::hex << message;
  }

  // A disabled icon, and an id no icon has, are ignored.
  events.clear();
  // Enabled again before the stray message, so that only the unknown id can be the reason it is
  // ignored.
  icon->SetEnabled(false);
  Send(*icon, WM_LBUTTONDOWN);
  icon->SetEnabled(true);
  TMessage stray{WM_TRAYICON, 999, WM_LBUTTONDOWN};
  CallbackWindow()->WndProc(stray);
  EXPECT_TRUE(events.empty());
}

// The single-click rule, on the messages a double click and single clicks arrive as. The waits
// for a second click are held here and ended when a test says, instead of being sat out.
class ClickTest : public TrayIconTest {
 protected:
  // The QPointer turns null when the waiting object is destroyed, which lets EndWaits skip a wait
  // whose owner has gone.
  struct TWait {
    QPointer<QObject> Waiter;
    int Ms;
    std::function<void()> Done;
  };

  void SetUp() override {
    TrayIconTest::SetUp();
    // The previous timer is kept so TearDown can put it back. The replacement captures this
    // fixture and must not outlive it.
    PreviousTimer =
        SetSingleClickTimer([this](QObject& waiter, int ms, std::function<void()> done) {
          Waits.push_back({&waiter, ms, std::move(done)});
        });
    Icon = ShownIcon();
    Icon->OnClick = [this](QObject*) { ++Clicks; };
    Icon->OnDblClick = [this](QObject*) { ++DoubleClicks; };
  }
  void TearDown() override {
    // The icon goes first, while the replacement timer and the recording handler are still in
    // place.
    Icon.reset();
    SetSingleClickTimer(PreviousTimer);
    TrayIconTest::TearDown();
  }

  void SendAll(const std::vector<std::uint32_t>& messages) {
    for (const std::uint32_t message : messages) Send(*Icon, message);
  }

  // Ends the waits begun so far, as their time running out would.
  void EndWaits() {
    // The list is emptied before the callbacks run, so a wait begun by one of them is kept for the
    // next call and does not disturb this loop.
    for (const TWait& wait : std::exchange(Waits, {}))
      if (wait.Waiter) wait.Done();
  }

  std::unique_ptr<TTrayIcon> Icon;
  std::vector<TWait> Waits;
  int Clicks = 0;
  int DoubleClicks = 0;

 private:
  TSingleClickTimer PreviousTimer;
};

// The button's release starts the wait, here 150 + 50 = 200 milliseconds, and the click is
// reported only when it ends.
TEST_F(ClickTest, SingleClickFiresWhenTheDoubleClickTimePlusFiftyHasPassed) {
  SendAll({WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(Waits.size(), 1u);
  EXPECT_EQ(Waits[0].Ms, kDoubleClickTime + 50);
  EXPECT_EQ(Clicks, 0);
  EndWaits();
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(DoubleClicks, 0);
}

// Without a replacement the wait runs on the user-interface thread's timer.
TEST_F(ClickTest, SingleClickComesFromTheEventLoop) {
  // An empty function brings back the built-in timer. Waits must stay empty, which shows that the
  // replacement was not used.
  SetSingleClickTimer({});
  SendAll({WM_LBUTTONDOWN, WM_LBUTTONUP});
  EXPECT_EQ(Clicks, 0);
  EXPECT_TRUE(WaitUntil([&] { return Clicks == 1; }));
  EXPECT_TRUE(Waits.empty());
}

// The second sequence holds two full clicks before the double-click message. Neither these nor the
// release after it may count as a click, so the two sequences together give two double clicks and
// no click.
TEST_F(ClickTest, DoubleClickFiresOnlyOnDblClick) {
  // As the shell sends it, and as the status-icon service reports one.
  const std::vector<std::vector<std::uint32_t>> sequences = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
  };
  for (const auto& sequence : sequences) {
    SendAll(sequence);
    EndWaits();
  }
  EXPECT_EQ(DoubleClicks, 2);
  EXPECT_EQ(Clicks, 0);
}

TEST_F(ClickTest, SecondClickDuringTheWaitCancelsBoth) {
  // The second press comes while the first click still waits. It calls off that click and does not
  // count as one itself, even though no double-click message follows.
  SendAll({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP});
  EndWaits();
  EXPECT_EQ(Clicks, 0);
  // The next click counts again.
  SendAll({WM_LBUTTONDOWN, WM_LBUTTONUP});
  EndWaits();
  EXPECT_EQ(Clicks, 1);
}

// With OnMouseUp set, the release goes to that handler and does not become a click.
TEST_F(ClickTest, OnMouseUpSuppressesClicks) {
  int ups = 0;
  Icon->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int, int) { ++ups; };
  SendAll({WM_LBUTTONDOWN, WM_LBUTTONUP});
  EndWaits();
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(Clicks, 0);
}

TEST_F(ClickTest, DisablingDropsThePendingClick) {
  SendAll({WM_LBUTTONDOWN, WM_LBUTTONUP});
  // Enabled again before the wait ends, so the click must have been dropped on disabling, not
  // merely held back while the icon was disabled.
  Icon->SetEnabled(false);
  Icon->SetEnabled(true);
  EndWaits();
  EXPECT_EQ(Clicks, 0);
}

// The held wait outlives the icon. Ending it must neither count a click nor reach the destroyed
// object.
TEST_F(ClickTest, IconDestroyedWhileTheClickWaits) {
  SendAll({WM_LBUTTONDOWN, WM_LBUTTONUP});
  Icon.reset();
  EndWaits();
  EXPECT_EQ(Clicks, 0);
}

class MenuTest : public TrayIconTest {
 protected:
  void SetUp() override {
    TrayIconTest::SetUp();
    Menu.addAction("ファイルを印刷...");
    // A fixed point lets the tests compare the menu's place with the cursor's.
    QCursor::setPos(120, 90);
  }
  void TearDown() override {
    Menu.close();
    TrayIconTest::TearDown();
  }
  QMenu Menu;
};

TEST_F(MenuTest, ButtonPressOpensItsMenuAtTheCursorInsteadOfOnMouseDown) {
  const auto icon = ShownIcon();
  int downs = 0;
  icon->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) { ++downs; };
  // A pointer to member picks the menu slot, so both buttons go through the same steps.
  struct Case {
    std::uint32_t Press;
    QPointer<QMenu> TTrayIcon::*Menu;
  };
  for (const Case& c : {Case{WM_RBUTTONDOWN, &TTrayIcon::RBPopupMenu},
                        Case{WM_LBUTTONDOWN, &TTrayIcon::LBPopupMenu}}) {
    // Both slots are cleared so that only the menu of the button under test can open.
    icon->RBPopupMenu = icon->LBPopupMenu = nullptr;
    (*icon).*c.Menu = &Menu;
    Send(*icon, c.Press);
    EXPECT_TRUE(WaitUntil([&] { return Menu.isVisible(); })) << c.Press;
    EXPECT_EQ(Menu.pos(), QCursor::pos());
    EXPECT_EQ(downs, 0);
    Menu.close();

    // Without AutoPopup the same press goes to OnMouseDown although the menu is still set.
    icon->AutoPopup = false;
    Send(*icon, c.Press);
    // Gives a menu opened through the event loop the chance to appear before the check that it did
    // not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Menu.isVisible());
    EXPECT_EQ(downs, 1);
    icon->AutoPopup = true;
    downs = 0;
  }
}

TEST_F(MenuTest, MenuGoneFromUnderTheIcon) {
  const auto icon = ShownIcon();
  {
    QMenu temporary;
    icon->RBPopupMenu = &temporary;
  }
  // The slot is a QPointer, so it becomes null when the menu is destroyed at the end of the block.
  EXPECT_EQ(icon->RBPopupMenu, nullptr);
  Send(*icon, WM_RBUTTONDOWN);  // nothing to open, nothing breaks
}

}  // namespace
