#include "frontend/main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <exception>
#include <iostream>

#include "frontend/DesktopSession.h"
#include "frontend/FormRgn.h"
#include "frontend/ProgressWindow.h"
#include "frontend/TrayIcon.h"
#include "frontend/about.h"
#include "frontend/print_clipboard.h"
#include "jobs/PrintJobs.h"
#include "jobs/PrintRequests.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/WidgetsApplication.h"
#include "preview/PreviewForm.h"
#include "preview/SheetPreview.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"
#include "settings/configForm.h"
#include "textinput/longFileName.h"

TForm1* Form1 = nullptr;

// The resource file's initialiser has a name outside any namespace.
static void LoadPictures() {
  Q_INIT_RESOURCE(frontend);
}

namespace {

// Either way the command line's files did not all print.
constexpr int kNoDefaultPrinter = 1;
constexpr int kNotAllPrinted = 1;

QImage Bitmap(const char* resource) {
  return QImage(resource).convertToFormat(QImage::Format_RGB32);
}

QAction* CheckItem(QMenu& menu, const char* caption) {
  QAction* item = menu.addAction(caption);
  item->setCheckable(true);
  return item;
}

// Names the kind of a folder in the program's language; Qt's translations leave that word out.
class TFileKinds : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    return info.isDir() ? QStringLiteral("フォルダー") : QFileIconProvider::type(info);
  }
};

// Every column but the name is as wide as its widest entry, so that titles and dates, longer in
// some languages, are never cut; the name takes the rest.
void FitFileDialogColumns(QFileDialog& dialog) {
  for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
    QHeaderView& header = *view->header();
    header.setStretchLastSection(false);
    header.setSectionResizeMode(QHeaderView::ResizeToContents);
    header.setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

// The print font has no underline, strike-out or colour: the dialog's effects part goes.
void HideFontEffects(QFontDialog& dialog) {
  for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
    if (!group->findChildren<QCheckBox*>().isEmpty()) group->hide();
}

std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

std::vector<std::string> DroppedPaths(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls()) {
    // The encoded path keeps bytes that are not UTF-8 as escapes; decoding them gives the bytes
    // back, where toLocalFile() would replace them.
    if (url.isLocalFile())
      paths.push_back(
          QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  }
  return paths;
}

TForm1::TForm1(std::vector<std::string> commandLine, bool previewFirst, bool hideTaskbar,
               std::function<void()> createConfigForm, std::function<void()> createMenuDialogs)
    : QWidget(nullptr, (hideTaskbar ? Qt::Tool : Qt::Window) | Qt::FramelessWindowHint),
      FormRgn1(new TFormRgn(*this)),
      PopupMenu1(new QMenu(this)),
      CommandLine(std::move(commandLine)),
      PreviewFirst(previewFirst),
      CreateConfigForm(std::move(createConfigForm)),
      CreateMenuDialogs(std::move(createMenuDialogs)) {
  LoadPictures();
  setWindowTitle("Quillmoor");
  resize(kDesignedSize);
  setAcceptDrops(true);

  FormRgn1->move(0, 0);
  FormRgn1->TransparentColor = clLime;
  FormRgn1->PopupMenu = PopupMenu1;
  FormRgn1->OnMouseDown = [this](QObject* sender, TMouseButton button, TShiftState shift, int x,
                                 int y) { FormRgn1MouseDown(sender, button, shift, x, y); };
  FormRgn1->installEventFilter(this);

  QMenu& menu = *PopupMenu1;
  PrintFileMenu = menu.addAction("ファイルを印刷...", [this] { PrintFileMenuClick(); });
  PrintPreviewMenu = menu.addAction("印刷プレビュー...", [this] { PrintPreviewMenuClick(); });
  PrintClipBoardMenu =
      menu.addAction("クリップボードを印刷...", [this] { PrintClipBoardMenuClick(); });
  N1 = menu.addSeparator();
  ConfigMenu = menu.addAction("オプション...", [this] { ConfigMenuClick(); });
  FontChangeMenu = menu.addAction("印刷フォントの変更...", [this] { FontChangeMenuClick(); });
  PrinterSetupMenu = menu.addAction("プリンターの設定...", [this] { PrinterSetupMenuClick(); });
  ChangeSize = CheckItem(menu, "アイコンをダブルサイズにする");
  connect(ChangeSize, &QAction::triggered, this, [this] { ChangeSizeClick(); });
  StayOnTop = CheckItem(menu, "常に手前に表示");
  connect(StayOnTop, &QAction::triggered, this, [this] { StayOnTopClick(); });
  AutostartMenu = CheckItem(menu, "ログイン時に起動する");
  AutostartMenu->setChecked(AutostartEnabled());
  connect(AutostartMenu, &QAction::triggered, this, [this] { AutostartClick(); });
  N2 = menu.addSeparator();
  aboutMenu = menu.addAction("Quillmoorについて...", [this] { aboutMenuClick(); });
  ExitMenu = menu.addAction("終了", [this] { ExitMenuClick(); });

  TrayIcon1 = new TTrayIcon(this);
  const QIcon trayPicture = ResourceIcon({QStringLiteral(":/tray16.png")});
  TrayIcon1->SetIcon(&trayPicture);
  TrayIcon1->SetTipHelp("Quillmoor");
  TrayIcon1->RBPopupMenu = PopupMenu1;

  // No window to follow a print that is not seen.
  if (!PrintsUnseen()) {
    ProgressWindow1 = new TProgressWindow(this);
    ProgressWindow1->WaitingCommands = WaitingPrintCommands;
  }
  OtherProgress = SetPrintProgressHandler([this](const TPrintProgress& p) { PrintProgress(p); });

  try {
    FormCreate();
  } catch (const std::exception& e) {
    Application().HandleException(e);
  }
}

void TForm1::FormCreate() {
  try {
    KwPrinter->SetIndex(-1);
  } catch (const std::exception& e) {
    // The warning is the same for every cause; standard error says which printer and why.
    std::cerr << "vexmo: " << e.what() << std::endl;
    MessageDlg("デフォルトのプリンターが設定されていません", TMsgDlgType::mtWarning, mbOK);
    Status = kNoDefaultPrinter;
    Application().Terminate();
  }

  QPoint place;
  {
    const TIniFile ini = SettingsFile();
    place =
        QPoint(ini.ReadInteger("Position", "left", 100), ini.ReadInteger("Position", "top", 100));
    ChangeSize->setChecked(ini.ReadBool("Position", "enlarged", false));
    StayOnTop->setChecked(ini.ReadBool("Position", "stayontop", false));
  }

  setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop->isChecked());

  // Limited with the designed size, which the picture's replaces only below.
  const QSize screen = QGuiApplication::primaryScreen()->size();
  place.setX(std::max(0, std::min(place.x(), screen.width() - width())));
  place.setY(std::max(0, std::min(place.y(), screen.height() - height())));
  move(place);

  CreateConfigForm();

  UpdateIconWindow();

  if (!CommandLine.empty()) {
    const bool printed =
        PreviewFirst ? PreviewFileList(CommandLine) : PrintFileList(CommandLine, false);
    if (!printed && Status == 0) Status = kNotAllPrinted;
    // A failed print ends the program too: on the command line there is no one to go on for.
    Application().Terminate();
  }

  setWindowTitle("Quillmoor");
}

TForm1::~TForm1() {
  SetPrintProgressHandler(std::move(OtherProgress));
}

void TForm1::PrintProgress(const TPrintProgress& progress) {
  if (ProgressWindow1) {
    ProgressWindow1->Report(progress);
    TrayIcon1->SetTipHelp(ProgressWindow1->TipText());
  }
  if (OtherProgress) OtherProgress(progress);
}

bool TForm1::PrintsUnseen() const {
  return !CommandLine.empty() && !HasDisplay();
}

void TForm1::UpdateIconWindow() {
  TrayIcon1->SetVisible(false);
  // A window that never shows needs no pictures: they are not even read.
  if (!PrintsUnseen()) {
    if (NormalSizeIcon.isNull()) {
      NormalSizeIcon = Bitmap(":/printer32.png");
      DoubleSizeIcon = Bitmap(":/printer64.png");
    }
    const QPoint place = pos();
    FormRgn1->SetPicture(ChangeSize->isChecked() ? DoubleSizeIcon : NormalSizeIcon);
    resize(FormRgn1->size());
    FormRgn1->ApplyRegion();
    move(place);
  }
  TrayIcon1->SetVisible(configForm->HideTaskbarChecked());
}

void TForm1::ChangeSizeClick() {
  // The menu has inverted the check mark.
  UpdateIconWindow();
}

void TForm1::StayOnTopClick() {
  // The menu has inverted the check mark. The flag goes to a new native window, which takes it
  // before it is mapped; UpdateIconWindow gives that window its shape, place and tray icon.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop->isChecked());
  destroy();
  UpdateIconWindow();
  if (shown) show();
}

void TForm1::AutostartClick() {
  // The menu has inverted the check mark; it shows what is on disk, also after a failure.
  try {
    SetAutostart(AutostartMenu->isChecked(),
                 QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
  } catch (const std::exception&) {
    AutostartMenu->setChecked(AutostartEnabled());
    throw;
  }
}

void TForm1::FormRgn1MouseDown(QObject*, TMouseButton, TShiftState Shift, int X, int Y) {
  if (!(Shift & ssLeft)) return;
  // Without a window manager that moves windows, the window follows the mouse itself.
  if (!windowHandle() || !windowHandle()->startSystemMove()) DragOffset = QPoint(X, Y);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FormRgn1 && DragOffset) {
    if (event->type() == QEvent::MouseMove) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      move(mouse->globalPosition().toPoint() - FormRgn1->pos() - *DragOffset);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      DragOffset.reset();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ExitMenuClick() {
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // An end request closes the windows too; the place is kept only when the user closes.
  if (Application().Terminated()) return QWidget::closeEvent(event);
  FormClose();
  QWidget::closeEvent(event);
  // A tool window's close does not end the program on its own.
  Application().Terminate();
}

void TForm1::FormClose() {
  TIniFile ini = SettingsFile();
  ini.WriteInteger("Position", "left", x());
  ini.WriteInteger("Position", "top", y());
  ini.WriteBool("Position", "enlarged", ChangeSize->isChecked());
  ini.WriteBool("Position", "stayontop", StayOnTop->isChecked());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedPaths(*event->mimeData()).empty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(*event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Printed once the drop has ended, so that the program the files came from is not kept
  // waiting through the question and the print.
  QMetaObject::invokeMethod(
      this, [this, paths] { PrintFileList(paths, !PrintOptions().IgnoreConfirm); },
      Qt::QueuedConnection);
}

QFileDialog& TForm1::FileDialog() {
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this, "印刷ファイルの選択");
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    FitFileDialogColumns(*OpenDialog1);
    static TFileKinds fileKinds;
    OpenDialog1->setIconProvider(&fileKinds);
  }
  return *OpenDialog1;
}

QFontDialog& TForm1::FontDialog() {
  if (!FontDialog1) {
    FontDialog1 = new QFontDialog(this);
    HideFontEffects(*FontDialog1);
  }
  return *FontDialog1;
}

void TForm1::PrintFileMenuClick() {
  if (FileDialog().exec() != QDialog::Accepted) return;
  std::vector<std::string> list;
  for (const QString& path : OpenDialog1->selectedFiles()) list.push_back(Bytes(path));
  PrintFileList(list, !PrintOptions().IgnoreConfirm);
}

void TForm1::PrintPreviewMenuClick() {
  if (FileDialog().exec() != QDialog::Accepted) return;
  std::vector<std::string> list;
  for (const QString& path : OpenDialog1->selectedFiles()) list.push_back(Bytes(path));
  PreviewFileList(list);
}

void TForm1::PrintClipBoardMenuClick() {
  RunPrintCommand([this] {
    CreateMenuDialogs();
    PrintClipBoard(*ClipboardPrintDialog, PrintText);
    return true;
  });
}

void TForm1::ConfigMenuClick() {
  configForm->exec();
}

void TForm1::FontChangeMenuClick() {
  TPrintOptions& options = PrintOptions();
  // The stored name may be one the platform substitutes ("ＭＳ 明朝"); the dialog lists only real
  // families, so it is shown the family that prints.
  QFont current(QString::fromStdString(options.FontName), options.FontSize);
  const QString shownFamily = QFontInfo(current).family();
  current.setFamily(shownFamily);
  current.setFixedPitch(options.FontPitch == TFontPitch::fpFixed);
  FontDialog().setCurrentFont(current);
  if (FontDialog1->exec() != QDialog::Accepted) return;
  const QFont chosen = FontDialog1->selectedFont();
  if (chosen.pointSizeF() > 0) options.FontSize = qRound(chosen.pointSizeF());
  // The same family keeps the stored name and pitch, so that OK without a choice changes nothing.
  if (chosen.family() == shownFamily) return;
  options.FontName = chosen.family().toStdString();
  options.FontPitch = QFontInfo(chosen).fixedPitch() ? TFontPitch::fpFixed : TFontPitch::fpVariable;
}

void TForm1::PrinterSetupMenuClick() {
  KwPrinterSetupDialog1.Execute();
}

void TForm1::aboutMenuClick() {
  CreateMenuDialogs();
  AboutBox->exec();
}

bool TForm1::PreviewFileList(const std::vector<std::string>& list) {
  // A command like printing: it waits for a running print, and its errors reach the error box.
  return RunPrintCommand([this, list] {
    ClosedPreview = false;
    std::vector<TRequestDocument> documents = LoadRequestDocuments(list);
    if (documents.empty()) return false;
    {
      const bool oneJobPerFile = PrintOptions().NextFileWithNewSheet;
      // A window not shown (the files of the command line) is no place to centre on.
      TPreviewForm preview(LayOutOnPrinter(std::move(documents), oneJobPerFile), {},
                           isVisible() ? this : nullptr);
      ClosedPreview = preview.exec() != QDialog::Accepted;
    }
    // The sheets laid out for showing are gone before the files load again to print.
    return !ClosedPreview && PrintListNow(list, false);
  });
}

bool TForm1::PrintFileList(const std::vector<std::string>& list, bool confirm) {
  // The command holds its own copy of the list: a command that has to wait outlives the caller's.
  return RunPrintCommand([list, confirm] { return PrintListNow(list, confirm); });
}

bool TForm1::PrintListNow(const std::vector<std::string>& list, bool confirm) {
  if (confirm) {
    std::string question = "以下のファイルを印刷します\r\n";
    for (const std::string& path : list) question += "\r\n" + GetLongFileName(path);
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return false;
  }
  std::vector<std::string> notPrinted;
  int sheets = 0;
  try {
    sheets = PrintFiles(list, PrintOptions().NextFileWithNewSheet, &notPrinted);
  } catch (const EPrintCancelled& e) {
    // An end signal ends the program: no one is left to read a message.
    if (confirm && !Application().EndSignal())
      MessageDlg(PrintCancelledText(e.SheetsHandedOver), TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  if (confirm) MessageDlg(PrintCompletionText(sheets), TMsgDlgType::mtInformation, mbOK);
  return notPrinted.empty();
}
