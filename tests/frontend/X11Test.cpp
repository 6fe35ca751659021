// The shaped window, the notification-area icon and the windowed dialogs on a real X server: a
// private Xvfb on a free display, started for each test process and stopped with it.
#include <gmock/gmock.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "frontend/DesktopSession.h"
#include "frontend/FormRgn.h"
#include "frontend/ProgramForms.h"
#include "frontend/ProgressWindow.h"
#include "frontend/TrayIcon.h"
#include "frontend/about.h"
#include "frontend/main.h"
#include "frontend/openbrowser3.h"
#include "frontend/print_clipboard.h"
#include "platform/QtCanvas.h"
#include "platform/WidgetsDialogs.h"
#include "printer/KwPrinterSetupDialog.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "settings/configForm.h"
#include "tests/frontend/BrowserFixture.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/FakeSpooler.h"
#include "tests/support/PictureFile.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WidgetsTestEnvironment.h"
#include "tests/support/XServer.h"

static void LoadPictures() {
  Q_INIT_RESOURCE(frontend);
}

namespace {

// Xvfb on the first free display, then the application on it.
class TXvfbEnvironment : public TWidgetsTestEnvironment {
 public:
  void SetUp() override {
    Server.emplace();
    ASSERT_FALSE(Server->Display().empty());
    Env.Set("DISPLAY", Server->Display());
    Env.Set("WAYLAND_DISPLAY", std::nullopt);
    Env.Set("QT_QPA_PLATFORM", "xcb");
    // No session bus: the status icon uses the X11 tray protocol, as with the tray host below.
    Env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmoor-test-bus");
    TWidgetsTestEnvironment::SetUp();
  }

  void TearDown() override {
    TWidgetsTestEnvironment::TearDown();
    Server.reset();
  }

 private:
  std::optional<TXvfb> Server;
  TScopedEnv Env;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

// How long a helper program (xdotool, import, xprop) may take on a loaded machine.
constexpr int kHelperLimitMs = 60000;

// Runs a helper program to its end, which it is given kHelperLimitMs to reach; false, and a failure
// that says so, when it does not reach it.
bool Finished(QProcess& process, const QString& program, const QStringList& arguments) {
  process.start(program, arguments);
  if (process.waitForFinished(kHelperLimitMs)) return true;
  process.kill();
  process.waitForFinished(kHelperLimitMs);
  ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                << " did not end within " << kHelperLimitMs / 1000 << " s";
  return false;
}

// Runs a helper program; true when it ended with 0.
bool Run(const QString& program, const QStringList& arguments) {
  if (!ProgramFound(program.toStdString())) return false;
  QProcess process;
  return Finished(process, program, arguments) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// What a helper program writes on standard output.
std::string Output(const QString& program, const QStringList& arguments) {
  if (!ProgramFound(program.toStdString())) return "";
  QProcess process;
  Finished(process, program, arguments);
  return process.readAllStandardOutput().toStdString();
}

// The whole screen as a person sees it, kept in the build tree as `name`.png.
QImage Screenshot(const QString& name) {
  PumpEvents(300);
  const TPictureFile file(QUILLMOOR_SCREENSHOT_DIR, name.toStdString() + ".png");
  const QString path = QString::fromStdString(file.Path().string());
  EXPECT_TRUE(Run("import", {"-window", "root", path}));
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Moves the pointer to `at` on the screen and clicks `button` (1 left, 3 right) `count` times.
void Click(QPoint at, int button, int count = 1) {
  ASSERT_TRUE(Run("xdotool",
                  {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                   "--repeat", QString::number(count), "--delay", "60", QString::number(button)}));
}

// The desktop below: a plain colour, counting the presses that reach it.
class TBackdrop : public QWidget {
 public:
  TBackdrop() : QWidget(nullptr, Qt::FramelessWindowHint) {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Colour);
    setPalette(colours);
    setGeometry(0, 0, 300, 300);
  }
  static constexpr QRgb Colour = qRgb(51, 102, 170);
  int Presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

// The pixels of `picture` at `place` on the screen that do not show as they should: its green cut
// away to the `backdrop` colour below, the rest as drawn.
int WrongPixels(const QImage& screen, QPoint place, const QImage& picture, QRgb backdrop) {
  int wrong = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const bool green = ColorOfPixel(picture.pixel(x, y)) == clLime;
      if (screen.pixel(place + QPoint(x, y)) != (green ? backdrop : picture.pixel(x, y))) ++wrong;
    }
  }
  return wrong;
}

class ShapedWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    Backdrop.show();
    Form.move(Place);
    Rgn.TransparentColor = clLime;
    Rgn.OnMouseDown = [this](QObject*, TMouseButton button, TShiftState, int x, int y) {
      if (button == TMouseButton::mbLeft) Presses.push_back(QPoint(x, y));
    };
  }

  void Show(const QImage& picture) {
    Rgn.SetPicture(picture);
    Form.resize(Rgn.size());
    Rgn.ApplyRegion();
    Form.show();
    Form.raise();
    ASSERT_TRUE(WaitUntil([&] { return Form.windowHandle()->isExposed(); }));
  }

  const QPoint Place{50, 60};
  TBackdrop Backdrop;
  QWidget Form{nullptr, Qt::FramelessWindowHint};
  TFormRgn Rgn{Form};
  std::vector<QPoint> Presses;
};

TEST_F(ShapedWindowTest, OnlyThePrinterIsLeftOnTheDesktop) {
  LoadPictures();
  const QImage picture = QImage(":/printer32.png").convertToFormat(QImage::Format_RGB32);
  Show(picture);
  const QImage screen = Screenshot("shaped_printer");
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(WrongPixels(screen, Place, picture, TBackdrop::Colour), 0);
  QPoint inside, outside(-1, -1);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const bool green = ColorOfPixel(picture.pixel(x, y)) == clLime;
      if (green && outside.x() < 0) outside = QPoint(x, y);
      if (!green && x == 16 && inside.isNull()) inside = QPoint(x, y);
    }
  }

  // A click on a green pixel reaches the window below; one on the printer reaches the picture.
  Click(Place + outside, 1);
  EXPECT_TRUE(WaitUntil([&] { return Backdrop.Presses == 1; }));
  EXPECT_TRUE(Presses.empty());
  Click(Place + inside, 1);
  EXPECT_TRUE(WaitUntil([&] { return !Presses.empty(); }));
  EXPECT_EQ(Presses, std::vector<QPoint>{inside});
  EXPECT_EQ(Backdrop.Presses, 1);
}

TEST_F(ShapedWindowTest, AllGreenPictureLeavesNothing) {
  QImage green(32, 32, QImage::Format_RGB32);
  green.fill(qRgb(0, 255, 0));
  Show(green);
  const QImage screen = Screenshot("all_green");
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) wrong += screen.pixel(Place + QPoint(x, y)) != TBackdrop::Colour;
  EXPECT_EQ(wrong, 0);
  Click(Place + QPoint(16, 16), 1);
  EXPECT_TRUE(WaitUntil([&] { return Backdrop.Presses == 1; }));
  EXPECT_TRUE(Presses.empty());
}

// The bounding box of the pixels of colour `colour` on the screen, empty when there are none.
QRect FindColour(const QImage& screen, QRgb colour) {
  QRect found;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (screen.pixel(x, y) == colour) found |= QRect(x, y, 1, 1);
  return found;
}

// The tray host trayer at the top right of the screen, for as long as the object lives. Qt learns
// from the X server's events that a tray host came or went, so both are waited for: a host that
// Qt still takes for present would take the next test's icon, or refuse none.
class TTrayHost {
 public:
  TTrayHost() {
    if (!ProgramFound("trayer")) return;
    Host.start("trayer",
               {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    if (!Host.waitForStarted(kHelperLimitMs)) {
      ADD_FAILURE() << "trayer did not start: " << Host.errorString().toStdString();
      return;
    }
    Ready = WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    if (!Ready) ADD_FAILURE() << "trayer runs, but Qt sees no tray host";
  }
  ~TTrayHost() {
    if (Host.state() != QProcess::NotRunning) {
      Host.kill();
      if (!Host.waitForFinished(kHelperLimitMs)) ADD_FAILURE() << "trayer did not end when killed";
    }
    if (!WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }))
      ADD_FAILURE() << "Qt still sees a tray host after trayer ended";
  }
  TTrayHost(const TTrayHost&) = delete;
  TTrayHost& operator=(const TTrayHost&) = delete;

  // True once Qt sees the tray host.
  bool Ready = false;

 private:
  QProcess Host;
};

// Whether a single click still waits to see if a second one follows.
bool SingleClickWaiting() {
  const QObjectList& children = CallbackWindow()->children();
  return std::any_of(children.begin(), children.end(), [](const QObject* child) {
    return dynamic_cast<const TSingleClick*>(child) != nullptr;
  });
}

TEST(TrayIconX11Test, IconInTheTrayHostAnswersTheMouse) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  const TTrayHost host;
  ASSERT_TRUE(host.Ready);

  QWidget form;
  QMenu menu;
  menu.addAction("終了");
  TTrayIcon icon(&form);
  const QRgb colour = qRgb(200, 40, 160);
  QPixmap pixmap(16, 16);
  pixmap.fill(QColor(colour));
  const QIcon picture(pixmap);
  icon.SetIcon(&picture);
  icon.SetTipHelp("Quillmoor");
  icon.RBPopupMenu = &menu;
  int clicks = 0;
  int doubleClicks = 0;
  icon.OnClick = [&](QObject*) { ++clicks; };
  icon.OnDblClick = [&](QObject*) { ++doubleClicks; };
  icon.SetVisible(true);

  QRect shown;
  ASSERT_TRUE(
      WaitUntil([&] { return !(shown = FindColour(Screenshot("tray_icon"), colour)).isEmpty(); }));
  EXPECT_LE(shown.width(), 24);

  Click(shown.center(), 3);
  EXPECT_TRUE(WaitUntil([&] { return menu.isVisible(); }));
  menu.close();

  // A click comes once the double-click time is over, so the next press cannot join it.
  Click(shown.center(), 1);
  EXPECT_TRUE(WaitUntil([&] { return clicks == 1; }));
  Click(shown.center(), 1, 2);
  EXPECT_TRUE(WaitUntil([&] { return doubleClicks == 1; }));
  // The first click of the double click has its wait too; once it is over, no click came of it.
  EXPECT_TRUE(WaitUntil([] { return !SingleClickWaiting(); }));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doubleClicks, 1);

  icon.SetVisible(false);
}

TEST(TrayIconX11Test, WithoutTrayHostTheIconIsRefused) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  TTrayIcon icon(nullptr);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  const QIcon picture(pixmap);
  icon.SetIcon(&picture);
  ExpectThrowWithMessage<EOutOfMemory>([&] { icon.SetVisible(true); },
                                       "タスクトレイにアイコンを登録できません。");
}

// On a display the dialogs are windows a person answers.
TEST(DialogsX11Test, MessageDialogAndErrorBoxAreWindows) {
  const auto question = WhenModal<QMessageBox>([](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle().toStdString(), "確認");
    Screenshot("message_dialog");
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  EXPECT_EQ(MessageDlg("印刷しますか?", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);

  bool answered = false;
  QTimer::singleShot(0, [] { throw EInOutError("ファイルを読めません"); });
  const auto error = WhenModal<QMessageBox>([&](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle().toStdString(), "Quillmoor");
    EXPECT_EQ(box.text().toStdString(), "ファイルを読めません.");
    Screenshot("error_box");
    QTest::keyClick(&box, Qt::Key_Return);
    answered = true;
  });
  // The program goes on after the box.
  EXPECT_TRUE(WaitUntil([&] { return answered; }));
  bool later = false;
  QTimer::singleShot(0, [&] { later = true; });
  EXPECT_TRUE(WaitUntil([&] { return later; }));
}

// The print commands' dialogs as a person sees them, in the Japanese face the layouts name.
class CommandDialogsX11Test : public TBrowserFixture {
 public:
  void SetUp() override {
    EXPECT_TRUE(InstallFontSubstitutes().empty());
    PrintOptions().Reset();
  }
};

TEST_F(CommandDialogsX11Test, ClipboardDialogAndCompletionMessage) {
  QGuiApplication::clipboard()->setText(
      "議事録 2026-03-02\n出席: 青木、佐藤、鈴木\n1. 印刷ツールの配布について\n"
      "2. 次回の予定\nThe quick brown fox jumps over the lazy dog.");
  TClipboardPrintDialog dialog;
  const auto title = WhenModal<TClipboardPrintDialog>([](TClipboardPrintDialog& shown) {
    const QImage screen = Screenshot("clipboard_dialog");
    // Centred on the 640 x 480 screen.
    EXPECT_LE(std::abs(shown.frameGeometry().center().x() - 320), 2);
    shown.ClipboardTitle->insert("議事録");  // as an input method commits it
    QTest::keyClick(shown.ClipboardTitle, Qt::Key_Return);
  });
  const auto done = WhenModal<QMessageBox>([](QMessageBox& box) {
    EXPECT_EQ(box.text().toStdString(), "印刷処理が終了しました\r\n\r\nトータル枚数 2");
    Screenshot("clipboard_done");
    QTest::keyClick(&box, Qt::Key_Return);
  });
  std::string printedTitle;
  PrintClipBoard(dialog, [&](const std::string& title, const std::string&) {
    printedTitle = title;
    return 2;
  });
  EXPECT_EQ(printedTitle, "\x8b\x63\x8e\x96\x98\x5e");  // 議事録 in Shift_JIS
}

TEST_F(CommandDialogsX11Test, ProgressWindowWithAFileWaitingBehind) {
  TProgressWindow window;
  std::int64_t now = 0;
  window.Clock = [&now] { return now; };
  window.WaitingCommands = [] { return 1; };
  TPrintProgress progress;
  progress.Stage = TProgressStage::RequestStarted;
  window.Report(progress);
  progress.Stage = TProgressStage::Page;
  progress.FileIndex = 2;
  progress.FileCount = 5;
  progress.FileName = "サーバーログ 2026-03-02.txt";
  progress.Page = 128;
  progress.Sheets = 71;
  progress.BytesDone = 45;
  progress.BytesTotal = 100;
  now = TProgressWindow::kShowAfter;
  window.Report(progress);
  ASSERT_TRUE(
      WaitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
  Screenshot("progress_window");
  // Centred on the 640 x 480 screen, with the program's icon for the window manager.
  EXPECT_LE(std::abs(window.frameGeometry().center().x() - 320), 2);
  EXPECT_THAT(Output("xprop", {"-id", QString::number(window.winId()), "_NET_WM_ICON"}),
              testing::HasSubstr("Icon (16 x 16)"));
  progress.Stage = TProgressStage::RequestEnded;
  window.Report(progress);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(CommandDialogsX11Test, AboutBoxLinkClickedWithTheMouse) {
  TAboutBox box;
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QRect link(box.URL->mapToGlobal(QPoint(0, 0)), box.URL->size());
  const QImage screen = Screenshot("about_box");
  int blue = 0;
  for (int y = link.top(); y <= link.bottom(); ++y)
    for (int x = link.left(); x <= link.right(); ++x)
      if (qBlue(screen.pixel(x, y)) > 200 && qRed(screen.pixel(x, y)) < 80) ++blue;
  EXPECT_GT(blue, 20) << "the link is not drawn in blue";

  DefaultBrowser = Browser("browser");
  Click(link.center(), 1);
  EXPECT_EQ(ArgumentsOf("browser"), std::vector<std::string>{"https://www.quillmoor.org/"});

  // Without a browser the error box says so, and the about box stays.
  DefaultBrowser.clear();
  bool answered = false;
  const auto error = WhenModal<QMessageBox>([&](QMessageBox& shown) {
    EXPECT_EQ(shown.windowTitle().toStdString(), "Quillmoor");
    EXPECT_EQ(shown.text().toStdString(), "Das angegebene Browserprogramm exitiert nicht!");
    Screenshot("about_no_browser");
    QTest::keyClick(&shown, Qt::Key_Return);
    answered = true;
  });
  Click(link.center(), 1);
  EXPECT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_TRUE(box.isVisible());
}

TEST_F(CommandDialogsX11Test, PrinterSetupDialog) {
  TFakeSpoolerGuard fake;
  TFakePrinter office;
  office.Name = "Office Laser";
  office.PaperNumbers = {DMPAPER_A4, DMPAPER_A3, DMPAPER_B4, DMPAPER_B5, DMPAPER_LETTER};
  office.PaperNames = {"A4", "A3", "B4 (JIS)", "B5 (JIS)", "Letter"};
  TFakePrinter pdf;
  pdf.Name = "Quillmoor PDF";
  fake->Printers = {office, pdf};
  fake->Default = "Office Laser";
  InitializeKwPrinters();
  KwPrinter->SetIndex(-1);
  TKwPrinterSetupDialog dialog;
  const auto user = WhenModal<TPrinterSetupForm>([](TPrinterSetupForm& form) {
    form.PaperCombo->setCurrentText("B5 (JIS)");
    form.LandscapeRadio->click();
    Screenshot("printer_setup");
    form.OKBtn->click();
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(KwPrinter->GetPaperSizeNumber(), DMPAPER_B5);
  FinalizeKwPrinters();
}

// The program's main window on the desktop, with printers of the fake spooler and its settings
// file in a scratch folder.
class IconWindowX11Test : public testing::Test {
 protected:
  void SetUp() override {
    // The exit command of an earlier test asked the program to end; this one starts anew.
    Application().CancelTerminate();
    PrintOptions().Reset();
    TFakePrinter printer;
    printer.Name = "Fake";
    Fake->Printers = {printer};
    Fake->Default = "Fake";
    InitializeKwPrinters();
    Backdrop.show();
  }
  void TearDown() override {
    Program.reset();
    Form = nullptr;
    FinalizeKwPrinters();
    PrintOptions().Reset();
  }

  void Start(const std::string& settings, bool hideTaskbar) {
    WriteFileBytes(Scratch.Path() / "vexmo.ini", settings);
    Program.emplace(std::vector<std::string>{}, false, hideTaskbar);
    Form = &Program->MainWindow();
    Form->show();
    ASSERT_TRUE(WaitUntil([&] { return Form->windowHandle()->isExposed(); }));
  }
  // The window type the window manager is told, e.g. "_NET_WM_WINDOW_TYPE_NORMAL".
  std::string WindowType() {
    return Output("xprop", {"-id", QString::number(Form->winId()), "_NET_WM_WINDOW_TYPE"});
  }
  // A screenshot shows the icon at `place`, its green cut away to the backdrop.
  void ExpectIconAt(QPoint place, const QString& name) {
    const QImage picture =
        Form->ChangeSize->isChecked() ? Form->DoubleSizeIcon : Form->NormalSizeIcon;
    EXPECT_EQ(WrongPixels(Screenshot(name), place, picture, TBackdrop::Colour), 0)
        << name.toStdString();
  }

  TFakeSpoolerGuard Fake;
  TScratchFolder Scratch;
  TScopedOverride<SetSettingsFileName> SettingsFile{Scratch / "vexmo.ini"};
  TBackdrop Backdrop;
  std::optional<TProgramForms> Program;
  TForm1* Form = nullptr;
};

TEST_F(IconWindowX11Test, TheShapedIconOpensItsMenuAndFollowsADrag) {
  Start("[Position]\nleft=100\ntop=100\n", false);
  EXPECT_EQ(Form->geometry(), QRect(100, 100, 32, 32));
  ExpectIconAt(QPoint(100, 100), "icon_window");
  EXPECT_NE(WindowType().find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << WindowType();

  // A right click on the printer opens the menu at the mouse.
  Click(QPoint(116, 116), 3);
  ASSERT_TRUE(WaitUntil([&] { return Form->PopupMenu1->isVisible(); }));
  EXPECT_EQ(Form->PopupMenu1->pos(), QPoint(116, 116));
  Screenshot("icon_window_menu");
  Form->PopupMenu1->close();

  // A left press anywhere on the printer moves the whole window with the mouse.
  ASSERT_TRUE(::Run(
      "xdotool", {"mousemove", "116", "116", "mousedown", "1", "mousemove", "150", "140", "sleep",
                  "0.2", "mousemove", "196", "176", "sleep", "0.2", "mouseup", "1"}));
  EXPECT_TRUE(WaitUntil([&] { return Form->pos() == QPoint(180, 160); })) << Form->pos().x();
  ExpectIconAt(QPoint(180, 160), "icon_window_moved");

  // Double size grows from the same corner.
  Form->ChangeSize->trigger();
  EXPECT_EQ(Form->geometry(), QRect(180, 160, 64, 64));
  ExpectIconAt(QPoint(180, 160), "icon_window_double");
}

// A drag from another window, as a file manager starts one, dropped on the printer.
TEST_F(IconWindowX11Test, AFileDroppedOnTheIconPrints) {
  Start("[Option]\nIgnoreConfirm=1\n[Position]\nleft=100\ntop=100\n", false);
  const std::string file = (Scratch.Path() / "dropped.txt").string();
  WriteFileBytes(file, "dropped text");
  QWidget source(nullptr, Qt::FramelessWindowHint);
  source.setGeometry(300, 300, 60, 60);
  source.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
  ASSERT_TRUE(ProgramFound("xdotool"));
  QProcess user;
  user.start("xdotool", {"mousemove", "330",       "330",   "mousedown", "1",       "sleep",
                         "0.3",       "mousemove", "250",   "250",       "sleep",   "0.3",
                         "mousemove", "116",       "116",   "sleep",     "0.3",     "mousemove",
                         "117",       "117",       "sleep", "0.3",       "mouseup", "1"});
  ASSERT_TRUE(WaitUntil([] { return QGuiApplication::mouseButtons() & Qt::LeftButton; }));
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  auto* drag = new QDrag(&source);  // Qt deletes it when the drag ends
  drag->setMimeData(data);
  // The drag ends with xdotool's release of the button; one that never comes cancels it.
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] {
    ADD_FAILURE() << "the drag did not end within " << kHelperLimitMs / 1000 << " s";
    QDrag::cancel();
  });
  giveUp.start(kHelperLimitMs);
  EXPECT_EQ(drag->exec(Qt::CopyAction), Qt::CopyAction);
  giveUp.stop();
  EXPECT_TRUE(user.state() == QProcess::NotRunning || user.waitForFinished(kHelperLimitMs))
      << "xdotool did not end";
  EXPECT_TRUE(WaitUntil([&] { return !Fake->Recorder.Of(TCallKind::StartDoc).empty(); }));
  const auto jobs = Fake->Recorder.Of(TCallKind::StartDoc);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Text, "dropped.txt");
}

TEST_F(IconWindowX11Test, WithHideTaskbarATrayIconAndAToolWindowThatStayOnTop) {
  const TTrayHost host;
  ASSERT_TRUE(host.Ready);
  PumpEvents(300);
  const QRect trayArea(0, 0, 640, 24);
  const QImage before = Screenshot("tray_empty").copy(trayArea);
  // The tray's pixels that differ from the empty tray.
  const auto changed = [&](const QImage& screen) {
    const QImage now = screen.copy(trayArea);
    int count = 0;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x) count += now.pixel(x, y) != before.pixel(x, y);
    return count;
  };

  Start("[Option]\nHideTaskbar=1\n[Position]\nleft=200\ntop=150\n", true);
  EXPECT_TRUE(Form->TrayIcon1->Visible());
  EXPECT_NE(WindowType().find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << WindowType();
  EXPECT_TRUE(WaitUntil([&] { return changed(Screenshot("tray_icon_program")) > 50; }));

  Form->StayOnTop->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Form->windowHandle()->isExposed(); }));
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Form->geometry(), QRect(200, 150, 32, 32));
  ExpectIconAt(QPoint(200, 150), "icon_window_on_top");
  const std::string state =
      Output("xprop", {"-id", QString::number(Form->winId()), "_NET_WM_STATE"});
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_TRUE(Form->TrayIcon1->Visible());
  EXPECT_TRUE(WaitUntil([&] { return changed(Screenshot("tray_icon_on_top")) > 50; }));

  Program.reset();
}

}  // namespace

namespace {

// The main window with a window manager that has a task bar of its own (and no tray) and a tray
// host, both started for one test and ended with it, in both modes: with a taskbar entry and in
// the tray.
class DesktopX11Test : public IconWindowX11Test, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    IconWindowX11Test::SetUp();
    Backdrop.hide();  // the program's own windows only
    Manager.emplace(std::getenv("DISPLAY"), Scratch.Path());
    ASSERT_TRUE(Manager->Running());
    TrayHost.emplace();
    ASSERT_TRUE(TrayHost->Ready);
    SetApplicationIdentity();
  }
  void TearDown() override {
    IconWindowX11Test::TearDown();
    TrayHost.reset();
    Manager.reset();
  }

  std::optional<TJwm> Manager;
  std::optional<TTrayHost> TrayHost;
};

// Counts the requests to end the program's message loop, and holds them back while `Hold` says so.
class TQuitWatch : public QObject {
 public:
  TQuitWatch() { QCoreApplication::instance()->installEventFilter(this); }
  ~TQuitWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::vector<std::string> During;  // the step each request came in
  std::string Step;
  bool Hold = true;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
    During.push_back(Step);
    return Hold;
  }
};

// How long the program may take for all its menu commands and dialogs on a loaded machine.
constexpr int kProgramLimitMs = 120000;

// Each menu command's dialogs are answered as a user would; the program ends only when its window
// is closed through the exit command.
TEST_P(DesktopX11Test, TheProgramRunsOnAfterEveryDialogUntilItsWindowCloses) {
  const bool tray = GetParam();
  Start(std::string("[Option]\nHideTaskbar=") + (tray ? "1" : "0") +
            "\n[Position]\nleft=200\ntop=150\n",
        tray);
  EXPECT_EQ(Form->TrayIcon1->Visible(), tray);
  const std::string file = (Scratch.Path() / "notes.txt").string();
  WriteFileBytes(file, "notes\n");

  // Every modal dialog that shows: its class and caption; file dialogs choose `file`, message
  // boxes take their default button, others are left with Esc.
  std::vector<std::string> shown;
  QPointer<QWidget> answered;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog == answered || !dialog->isVisible()) return;
    answered = dialog;
    shown.push_back(
        std::string(dialog->metaObject()->className()) +
        (qobject_cast<QMessageBox*>(dialog) ? " " + dialog->windowTitle().toStdString() : ""));
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      files->selectFile(QString::fromStdString(file));
      QTest::keyClick(files, Qt::Key_Return);
    } else {
      QTest::keyClick(dialog, qobject_cast<QMessageBox*>(dialog) ? Qt::Key_Return : Qt::Key_Escape);
    }
  });
  answer.start(20);

  TQuitWatch quit;
  const std::vector<std::pair<std::string, QAction*>> commands = {
      {"about", Form->aboutMenu},
      {"options", Form->ConfigMenu},
      {"font", Form->FontChangeMenu},
      {"printer setup", Form->PrinterSetupMenu},
      {"clipboard", Form->PrintClipBoardMenu},
      {"clipboard empty", Form->PrintClipBoardMenu},
      {"file", Form->PrintFileMenu},
  };
  bool ended = false;
  // A step that does not end (a dialog that nothing closes, an end request that ends nothing)
  // would hold the loop below for ever: after the time limit the test fails, names the step, and
  // makes every event loop end, the dialogs' ones too.
  bool gaveUp = false;
  QTimer giveUp;
  QObject::connect(&giveUp, &QTimer::timeout, [&] {
    if (!gaveUp)
      ADD_FAILURE() << "the step \"" << quit.Step << "\" did not end within "
                    << kProgramLimitMs / 1000 << " s";
    gaveUp = true;
    quit.Hold = false;
    QCoreApplication::exit(1);
    giveUp.start(100);  // once more for an event loop that starts later
  });
  giveUp.start(kProgramLimitMs);
  QTimer::singleShot(0, [&] {
    for (const auto& [step, command] : commands) {
      if (gaveUp) return;
      quit.Step = step;
      if (step == "clipboard") QGuiApplication::clipboard()->setText("clip");
      if (step == "clipboard empty") QGuiApplication::clipboard()->clear();
      command->trigger();
      // A request that the closed dialog made is waiting now.
      QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
    }
    Screenshot(tray ? "tray_mode_after_dialogs" : "window_mode_after_dialogs");
    quit.Step = "exit";
    quit.Hold = false;
    Form->ExitMenu->trigger();
    ended = true;
  });
  QApplication::exec();
  giveUp.stop();
  EXPECT_TRUE(ended);
  EXPECT_EQ(quit.During, std::vector<std::string>{"exit"});
  const std::vector<std::string> expected = {
      "TAboutBox",         "TconfigForm",           "QFontDialog",
      "TPrinterSetupForm", "TClipboardPrintDialog", "QMessageBox エラー",
      "QFileDialog",       "QMessageBox 確認",      "QMessageBox 情報",
  };
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Fake->Recorder.Of(TCallKind::StartDoc).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, DesktopX11Test, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                           return mode.param ? std::string("InTheTray")
                                             : std::string("WithTaskbarEntry");
                         });

// The window manager is given the printer picture, in every size, as the window's icon.
TEST_P(DesktopX11Test, TheWindowCarriesTheProgramsIcon) {
  Start("[Position]\nleft=200\ntop=150\n", GetParam());
  const std::string id = QString::number(Form->winId()).toStdString();
  const std::string icon = Output("xprop", {"-id", QString::fromStdString(id), "_NET_WM_ICON"});
  for (const char* size : {"16 x 16", "32 x 32", "48 x 48", "64 x 64"})
    EXPECT_NE(icon.find(std::string("Icon (") + size + "):"), std::string::npos) << size;
  Screenshot(GetParam() ? "icon_in_tray_mode" : "icon_in_task_list");
}

}  // namespace

namespace {

// The words of `dialog` a person reads: its caption, labels, buttons, group titles, the current
// items of its lists and the column titles of its views, without keyboard mnemonics.
std::vector<std::string> VisibleWords(QWidget& dialog) {
  std::vector<QString> texts = {dialog.windowTitle()};
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&dialog)) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) texts.push_back(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts.push_back(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) texts.push_back(group->title());
    // The folder combo names a path, which is the user's.
    if (auto* combo = qobject_cast<QComboBox*>(widget);
        combo && !combo->isEditable() && !combo->currentText().startsWith('/'))
      texts.push_back(combo->currentText());
    if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model())
      for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i))
          texts.push_back(header->model()->headerData(i, header->orientation()).toString());
  }
  std::vector<std::string> words;
  for (QString text : texts) {
    text.remove(QRegularExpression("\\(&.\\)")).remove('&');
    if (!text.trimmed().isEmpty()) words.push_back(text.toStdString());
  }
  return words;
}

// "OK" is a Japanese button's word too.
bool HasLatinLetter(const std::string& text) {
  return text != "OK" &&
         std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(c) != 0; });
}

// Under a Japanese locale Qt's own dialogs speak Japanese, and the file dialog's columns show their
// whole titles.
TEST_F(IconWindowX11Test, TheFileAndFontDialogsSpeakJapanese) {
  // The tests after this one speak C again, also when this one stops early.
  struct TCLocaleAfter {
    ~TCLocaleAfter() {
      LoadQtTranslations(QLocale::c());
      QLocale::setDefault(QLocale::c());
    }
  } cLocaleAfter;
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  QLocale::setDefault(japanese);
  ASSERT_TRUE(LoadQtTranslations(japanese));
  Start("[Position]\nleft=10\ntop=10\n", false);
  InstallFontSubstitutes();
  for (QDialog* dialog :
       {static_cast<QDialog*>(&Form->FileDialog()), static_cast<QDialog*>(&Form->FontDialog())}) {
    SCOPED_TRACE(dialog->metaObject()->className());
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    Screenshot(QString("ja_") + dialog->metaObject()->className());
    const std::vector<std::string> words = VisibleWords(*dialog);
    EXPECT_GT(words.size(), 5u);
    for (const std::string& word : words) EXPECT_FALSE(HasLatinLetter(word)) << word;
    for (QHeaderView* header : dialog->findChildren<QHeaderView*>()) {
      if (!header->isVisibleTo(dialog) || !header->model()) continue;
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString title = header->model()->headerData(i, header->orientation()).toString();
        EXPECT_GE(header->sectionSize(i), header->fontMetrics().horizontalAdvance(title))
            << title.toStdString();
      }
    }
    dialog->reject();
  }
}

}  // namespace
