// The main window: a borderless printer picture floating on the desktop, cut to the picture's
// outline. It takes dropped files, owns the program's one pop-up menu and the notification-area
// icon. Its creation selects the printer, restores the window's place, creates the options dialog
// and prints the files named on the command line.
#pragma once

#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/PrintProgress.h"
#include "platform/Controls.h"
#include "printer/KwPrinterSetupDialog.h"

class QAction;
class QMenu;
class TFormRgn;
class TProgressWindow;
class TTrayIcon;

// The local paths of the file URLs that a drop carries, as bytes, whatever their length or
// encoding; other URLs are left out.
std::vector<std::string> DroppedPaths(const QMimeData& data);

class TForm1 : public QWidget {
 public:
  // The window's client size as laid out; the position is limited to the screen with it.
  static constexpr QSize kDesignedSize{266, 117};

  // `commandLine`: the program's arguments after its name (paths, as raw bytes); with
  // `previewFirst` they are shown in the preview window and print from there. `hideTaskbar`: the
  // HideTaskbar option as the start read it; while set, the window is a tool window, which has no
  // taskbar entry. `createConfigForm` makes the options dialog, which its caller owns, and points
  // configForm at it. `createMenuDialogs` makes AboutBox and ClipboardPrintDialog, also owned by
  // the caller, unless they exist: the menu calls it before it opens either, so a run that never
  // opens them never makes them. Runs FormCreate; what it raises goes to the application's error
  // box.
  TForm1(std::vector<std::string> commandLine, bool previewFirst, bool hideTaskbar,
         std::function<void()> createConfigForm, std::function<void()> createMenuDialogs);
  // Gives the print progress back to the handler it found.
  ~TForm1() override;

  void FormCreate();
  // Writes the window's place and the two display check marks into the settings file.
  void FormClose();

  void FormRgn1MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PrintFileMenuClick();
  // Files chosen as for printing, shown sheet by sheet before they are printed.
  void PrintPreviewMenuClick();
  void PrintClipBoardMenuClick();
  void ConfigMenuClick();
  void FontChangeMenuClick();
  void PrinterSetupMenuClick();
  void ChangeSizeClick();
  void StayOnTopClick();
  // Writes or removes the entry that starts the program with the desktop session.
  void AutostartClick();
  void aboutMenuClick();
  void ExitMenuClick();

  // The program's exit status after a start with files: 0 when every file printed, 1 when one
  // did not (skipped, or the request failed, or the preview closed without printing) or when
  // there was no default printer.
  int ExitStatus() const { return Status; }
  // The last preview was closed without printing.
  bool PreviewClosed() const { return ClosedPreview; }

  TFormRgn* FormRgn1;
  QImage NormalSizeIcon;
  QImage DoubleSizeIcon;
  QMenu* PopupMenu1;
  QAction* PrintFileMenu;
  QAction* PrintPreviewMenu;
  QAction* PrintClipBoardMenu;
  QAction* N1;
  QAction* ConfigMenu;
  QAction* FontChangeMenu;
  QAction* PrinterSetupMenu;
  // Check items; their marks are the only store of the two display settings while running.
  QAction* ChangeSize;
  QAction* StayOnTop;
  // Checked while the desktop session starts the program; off until the user asks.
  QAction* AutostartMenu;
  QAction* N2;
  QAction* aboutMenu;
  QAction* ExitMenu;
  // Made at its first use: the file dialog reads and writes Qt's own settings file, which a
  // command-line print leaves alone.
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog& FileDialog();
  // Made at its first use too: building it asks the font database for every family and style.
  QFontDialog* FontDialog1 = nullptr;
  QFontDialog& FontDialog();
  TKwPrinterSetupDialog KwPrinterSetupDialog1;
  TTrayIcon* TrayIcon1;
  // Shows how a request started here prints and stops it; absent for files named on the command
  // line without a display.
  TProgressWindow* ProgressWindow1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class Form1Test;

  // Gives the window the picture of the current size, its shape, its place back and the tray
  // icon when the options say so.
  void UpdateIconWindow();
  // The command line's files print without a display: no window of this run is ever seen.
  bool PrintsUnseen() const;
  // Prints `list` as one command: with `confirm` the question before and the completion message
  // after. A command that arrives while another prints waits for it. True when the list was
  // printed now and every file of it printed.
  bool PrintFileList(const std::vector<std::string>& list, bool confirm);
  // The same, run at once: the caller is a command of its own.
  static bool PrintListNow(const std::vector<std::string>& list, bool confirm);
  // Shows the sheets `list` would print on; the preview's 印刷 prints them without asking again.
  // True when it printed every file.
  bool PreviewFileList(const std::vector<std::string>& list);

  // The window and the tray icon follow the request; the handler found at creation too.
  void PrintProgress(const TPrintProgress& progress);

  std::vector<std::string> CommandLine;
  bool PreviewFirst;
  std::function<void()> CreateConfigForm;
  std::function<void()> CreateMenuDialogs;
  int Status = 0;
  bool ClosedPreview = false;
  TPrintProgressHandler OtherProgress;
  // Where the mouse holds the picture while the window follows it; set only when the windowing
  // system cannot move the window itself.
  std::optional<QPoint> DragOffset;
};

// The program's main window while it exists (frontend/ProgramForms.h).
extern TForm1* Form1;
