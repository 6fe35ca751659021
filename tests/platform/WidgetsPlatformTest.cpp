#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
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
  bool ran = false;
  QMetaObject::invokeMethod(
      qApp, [&] { ran = true; }, Qt::QueuedConnection);
  Application().ProcessMessages();
  EXPECT_TRUE(ran);
}

// The engine pumps before every line: pumps closer than 10 ms to the last one that ran are
// skipped, and the first after such a pause runs what is pending.
TEST(WidgetsApplicationTest, ProcessMessagesRunsAtMostEveryTenMilliseconds) {
  // One event is kept pending; it runs once per pump that runs.
  int ran = 0;
  bool pending = false;
  auto post = [&] {
    pending = true;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          pending = false;
          ++ran;
        },
        Qt::QueuedConnection);
  };
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 2000; ++i) {
    if (!pending) post();
    Application().ProcessMessages();
  }
  const qint64 elapsed = clock.elapsed();
  EXPECT_GE(ran, 1) << "the first pump runs";
  EXPECT_LE(ran, elapsed / 10 + 1) << "pumps in " << elapsed << " ms";

  QTest::qWait(15);
  const int before = ran;
  if (!pending) post();
  Application().ProcessMessages();
  EXPECT_EQ(ran, before + 1) << "a pump after a pause runs the pending events";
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
  QTimer::singleShot(20, [&] {
    laterEventRan = true;
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  EXPECT_EQ(shown, (std::vector<std::string>{"ファイルを読めません.", "bad state."}));
  EXPECT_TRUE(laterEventRan);
}

// Runs `answer` on the dialog box as soon as the modal loop shows it.
void OnModalBox(std::function<void(QMessageBox&)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    answer(*box);
  });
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
  OnModalBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
  EXPECT_EQ(WindowedMessageDlg("印刷しますか?", TMsgDlgType::mtConfirmation, mbYesNo), mrYes);
  OnModalBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(WindowedMessageDlg("印刷しますか?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
  OnModalBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(WindowedMessageDlg("終わりました", TMsgDlgType::mtInformation, mbOK), mrOk);
}

TEST(MessageDialogTest, CentredOnTheScreen) {
  OnModalBox([](QMessageBox& box) {
    const QPoint centre = box.screen()->availableGeometry().center();
    const QPoint boxCentre = box.frameGeometry().center();
    EXPECT_LE((centre - boxCentre).manhattanLength(), 2) << boxCentre.x() << "," << boxCentre.y();
    box.accept();
  });
  WindowedMessageDlg("中央", TMsgDlgType::mtWarning, mbOK);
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
