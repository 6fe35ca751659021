#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/ShellApi.h"
#include "platform/SysUtils.h"
#include "platform/WidgetsApplication.h"
#include "platform/WidgetsDialogs.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WidgetsTestEnvironment.h"

namespace {

const bool kEnvironment = UseWidgetsTestEnvironment();

// Offscreen without a display, and after the display's own platform when one is named (Qt tries
// the list in turn, so a display that does not answer ends offscreen); a chosen platform stays.
TEST(WidgetsApplicationTest, OffscreenWithoutDisplayOrAfterItAndNeverOverAChosenPlatform) {
  struct Case {
    std::optional<std::string> Display;
    std::optional<std::string> WaylandDisplay;
    std::optional<std::string> Platform;
    const char* Expected;
  };
  const std::nullopt_t unset = std::nullopt;
  const Case cases[] = {
      {unset, unset, unset, "offscreen"},
      {"", "", unset, "offscreen"},
      {":0", unset, unset, "xcb;offscreen"},
      {unset, "wayland-0", unset, "wayland;xcb;offscreen"},
      {":0", "wayland-0", unset, "wayland;xcb;offscreen"},
      {unset, unset, "vnc", "vnc"},
      {":0", unset, "xcb", "xcb"},
  };
  for (const Case& c : cases) {
    TScopedEnv env;
    env.Set("DISPLAY", c.Display);
    env.Set("WAYLAND_DISPLAY", c.WaylandDisplay);
    env.Set("QT_QPA_PLATFORM", c.Platform);
    SelectQtPlatform();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    EXPECT_EQ(platform ? std::string(platform) : "(unset)", c.Expected ? c.Expected : "(unset)")
        << "DISPLAY=" << c.Display.value_or("(unset)");
  }
}

TEST(WidgetsApplicationTest, HeadlessDialogsWriteToStandardError) {
  ASSERT_TRUE(static_cast<TWidgetsApplication*>(qApp)->Headless());
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageDlg("印刷しますか?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
  EXPECT_EQ(MessageDlg("終わりました", TMsgDlgType::mtInformation, mbOK), mrOk);
  ShowException(EInOutError("読めません"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("確認: 印刷しますか?\n自動応答: いいえ\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("自動応答: いいえ", err.find("情報")), std::string::npos) << err;
  EXPECT_NE(err.find("情報: 終わりました"), std::string::npos) << err;
  EXPECT_NE(err.find("Quillmoor: 読めません."), std::string::npos) << err;
  EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
}

TEST(WidgetsApplicationTest, ProcessMessagesRunsPendingEvents) {
  // A clock of its own: the pumps of earlier tests do not count.
  auto& app = *static_cast<TWidgetsApplication*>(qApp);
  const auto previous = app.SetPumpClock([] { return std::chrono::milliseconds(0); });
  bool ran = false;
  QMetaObject::invokeMethod(
      qApp, [&] { ran = true; }, Qt::QueuedConnection);
  Application().ProcessMessages();
  app.SetPumpClock(previous);
  EXPECT_TRUE(ran);
}

// The engine pumps before every line: pumps that start less than 10 ms after the last one that ran
// ended are skipped, and the first after such a pause runs what is pending.
TEST(WidgetsApplicationTest, ProcessMessagesRunsAtMostEveryTenMilliseconds) {
  auto& app = *static_cast<TWidgetsApplication*>(qApp);
  std::chrono::milliseconds now(5000);
  const auto previous = app.SetPumpClock([&] { return now; });
  // One event is kept pending; it runs once per pump that runs, and may take time itself.
  int ran = 0;
  std::chrono::milliseconds eventTakes(0);
  const auto post = [&] {
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          ++ran;
          now += eventTakes;
        },
        Qt::QueuedConnection);
  };
  struct Case {
    int At;  // ms
    bool Runs;
    int Takes = 0;  // ms the pending event takes
  };
  const Case cases[] = {
      {5000, true},                 // the first pump with this clock
      {5000, false},                // at once again
      {5009, false}, {5010, true},  // 10 ms on
      {5015, false}, {5020, true, 30},
      {5055, false},                // 10 ms after the end of the last pump, not its start
      {5060, true},  {9000, true},  // after a long pause
  };
  post();
  for (const Case& c : cases) {
    now = std::chrono::milliseconds(c.At);
    eventTakes = std::chrono::milliseconds(c.Takes);
    const int before = ran;
    Application().ProcessMessages();
    EXPECT_EQ(ran, before + (c.Runs ? 1 : 0)) << "pump at " << c.At;
    if (ran != before) post();
  }
  app.SetPumpClock(previous);
  Application().ProcessMessages();  // the pending event, on the steady clock
  EXPECT_EQ(ran, 6);
}

TEST(WidgetsApplicationTest, TerminateEndsTheLoopWhileItRunsAndWhenItStarts) {
  bool gaveUp = false;
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&] {
    gaveUp = true;
    QCoreApplication::exit(1);
  });

  // Asked from inside a handler while the loop runs.
  safety.start(5000);
  QTimer::singleShot(0, [] { Application().Terminate(); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(gaveUp);

  // Asked before the loop starts: the loop ends as soon as it runs.
  safety.start(5000);
  Application().Terminate();
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(gaveUp);

  // Asked before, with the request taken by a pump in between.
  QMetaObject::invokeMethod(
      qApp, [] {}, Qt::QueuedConnection);
  Application().ProcessMessages();
  EXPECT_EQ(static_cast<TWidgetsApplication*>(qApp)->Run(), 0);
  EXPECT_FALSE(gaveUp);
}

TEST(ErrorBoxTest, PeriodAppendedWhenLastCharacterSortsAboveFullStop) {
  struct Case {
    std::string Message;
    std::string Shown;
  };
  const Case cases[] = {
      {"", ""},
      {"Invalid value", "Invalid value."},
      {"Done.", "Done."},
      {"Stop!", "Stop!"},             // '!' sorts below '.'
      {"range 1-", "range 1-"},       // '-' as well
      {"path /tmp/", "path /tmp/."},  // '/' sorts above
      {"code 42", "code 42."},        // digits too
      {"trailing space ", "trailing space "},
      {"line\n", "line\n"},
      {"日本語", "日本語."},
      // A Japanese full stop is a character above "." like any other non-ASCII one.
      {"タスクトレイにアイコンを登録できません。", "タスクトレイにアイコンを登録できません。."},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.Message), c.Shown) << c.Message;
}

// An exception thrown by an event handler is shown and the loop goes on.
TEST(ErrorBoxTest, ExceptionsFromEventHandlersLandInTheErrorBox) {
  std::vector<std::string> shown;
  const TScopedOverride<SetErrorBoxHandler> errorBox(
      [&](const std::string& text) { shown.push_back(text); });
  bool laterEventRan = false;
  QTimer::singleShot(0, [] { throw EInOutError("ファイルを読めません"); });
  QTimer::singleShot(0, [] { throw std::runtime_error("bad state"); });
  // Posted after the two that throw, so it runs after them.
  QTimer::singleShot(0, [&] {
    laterEventRan = true;
    QCoreApplication::quit();
  });
  QTimer safety;
  QObject::connect(&safety, &QTimer::timeout, [] {
    ADD_FAILURE() << "the loop did not end within 60 s";
    QCoreApplication::exit(1);
  });
  safety.start(60000);
  QCoreApplication::exec();
  EXPECT_EQ(shown, (std::vector<std::string>{"ファイルを読めません.", "bad state."}));
  EXPECT_TRUE(laterEventRan);
}

TEST(MessageDialogTest, CaptionIconAndButtonsPerKind) {
  struct Case {
    TMsgDlgType Type;
    const char* Caption;
    QMessageBox::Icon Icon;
  };
  const Case cases[] = {
      {TMsgDlgType::mtWarning, "警告", QMessageBox::Warning},
      {TMsgDlgType::mtError, "エラー", QMessageBox::Critical},
      {TMsgDlgType::mtInformation, "情報", QMessageBox::Information},
      {TMsgDlgType::mtConfirmation, "確認", QMessageBox::Question},
  };
  for (const Case& c : cases) {
    const auto ok = CreateMessageDlgBox("本文", c.Type, mbOK);
    EXPECT_EQ(ok->windowTitle().toStdString(), c.Caption);
    EXPECT_EQ(ok->icon(), c.Icon);
    EXPECT_EQ(ok->text().toStdString(), "本文");
    ASSERT_EQ(ok->buttons().size(), 1);
    EXPECT_EQ(ok->buttonRole(ok->buttons()[0]), QMessageBox::AcceptRole);

    const auto yesNo = CreateMessageDlgBox("本文", c.Type, mbYesNo);
    ASSERT_EQ(yesNo->buttons().size(), 2);
    EXPECT_EQ(yesNo->defaultButton()->text().toStdString(), "はい(&Y)");
    EXPECT_EQ(yesNo->escapeButton()->text().toStdString(), "いいえ(&N)");
  }
}

TEST(MessageDialogTest, EnterAnswersYesEscapeAnswersNo) {
  const auto enter =
      WhenModal<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
  EXPECT_EQ(WindowedMessageDlg("印刷しますか?", TMsgDlgType::mtConfirmation, mbYesNo), mrYes);
  const auto escape =
      WhenModal<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(WindowedMessageDlg("印刷しますか?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
  const auto escapeOk =
      WhenModal<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(WindowedMessageDlg("終わりました", TMsgDlgType::mtInformation, mbOK), mrOk);
}

TEST(MessageDialogTest, CentredOnTheScreen) {
  bool looked = false;
  const auto look = WhenModal<QMessageBox>([&](QMessageBox& box) {
    const QPoint centre = box.screen()->availableGeometry().center();
    const QPoint boxCentre = box.frameGeometry().center();
    EXPECT_LE((centre - boxCentre).manhattanLength(), 2) << boxCentre.x() << "," << boxCentre.y();
    looked = true;
    box.accept();
  });
  WindowedMessageDlg("中央", TMsgDlgType::mtWarning, mbOK);
  EXPECT_TRUE(looked);
}

TEST(ErrorBoxTest, WindowedBoxHasCaptionErrorIconAndOk) {
  const auto box = CreateErrorBox("失敗しました.");
  EXPECT_EQ(box->windowTitle().toStdString(), "Quillmoor");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->text().toStdString(), "失敗しました.");
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST(ShellNotifyIconTest, ActivationsBecomeMouseMessages) {
  using Reason = QSystemTrayIcon::ActivationReason;
  const std::pair<Reason, std::vector<std::uint32_t>> cases[] = {
      {Reason::Trigger, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {Reason::DoubleClick, {WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {Reason::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {Reason::MiddleClick, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
      {Reason::Unknown, {}},
  };
  for (const auto& [reason, messages] : cases) EXPECT_EQ(MouseMessagesOf(reason), messages);
}

TEST(ShellNotifyIconTest, WithoutNotificationAreaEverythingIsRefused) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  TNotifyIconData data;
  data.uID = 7;
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, data));
}

}  // namespace
