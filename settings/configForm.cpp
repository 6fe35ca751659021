/*
 * Shows the print options in a dialog whose controls write straight into PrintOptions() as they
 * change. The constructor only loads the settings; the controls are built when the dialog is first
 * shown and are then filled from Loaded, the snapshot the settings handler takes. OK saves
 * PrintOptions() to the file, while Cancel reads the file back over the edits. A change that
 * affects the printed sheet also asks for a new preview, which is drawn once control returns to
 * the event loop.
 */
#include "settings/configForm.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <initializer_list>
#include <utility>

#include "platform/Forms.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"

TconfigForm* configForm = nullptr;

namespace {

// What the current printer can set; a system without printers can set nothing, and the dialog
// still opens.
std::uint32_t SupportedSettings() {
  try {
    return KwPrinter->GetSupportedSettings();
  } catch (const EKwPrinterNoPrinter&) {
    return 0;
  }
}

// The list position of the printer's paper size, -1 when its own list lacks it.
int CurrentPaperIndex() {
  try {
    return KwPrinter->GetPaperSizeIndex();
  } catch (const EKWPrinterPaperSizeError&) {
    return -1;
  }
}

void SetChecked(QAbstractButton* button, bool checked) {
  // Without this, showing a value would run the handlers that store it in PrintOptions().
  const QSignalBlocker blocker(button);
  button->setChecked(checked);
}

template <typename TControl>
void SetValue(TControl* control, int value) {
  const QSignalBlocker blocker(control);
  control->setValue(value);
}

}  // namespace

// Ui::TconfigForm() is value-initialised: its control pointers are null until CreateControls.
TconfigForm::TconfigForm(QWidget* parent) : QDialog(parent), Ui::TconfigForm() {
  // A failure is reported and the dialog still exists. When the printer is what failed, the
  // handler has already filled Loaded.
  try {
    FormCreate();
  } catch (const std::exception& e) {
    Application().HandleException(e);
  }
}

TconfigForm::~TconfigForm() {
  // The handler captures this, so it must not outlive the dialog.
  SetOnSettingsLoaded({});
}

void TconfigForm::CreateControls() {
  if (ControlsMade) return;
  ControlsMade = true;
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  // The layout is in pixels, so the font is too: 9 points at 96 dots per inch, whatever the
  // screen's logical resolution.
  QFont pixelFont = font();
  // 9 * 96 / 72 = 12 pixels.
  pixelFont.setPixelSize(12);
  setFont(pixelFont);
  ConnectControls();
  ShowOptions();
}

bool TconfigForm::HideTaskbarChecked() const {
  // Before the first show there is no check box to ask, so the loaded value answers.
  return ControlsMade ? HideTaskbar->isChecked() : Loaded.HideTaskbar;
}

void TconfigForm::setVisible(bool visible) {
  // show() ends up here, so the controls exist before the show event needs them; hiding a dialog
  // never shown builds nothing.
  if (visible) CreateControls();
  QDialog::setVisible(visible);
}

void TconfigForm::ConnectControls() {
  const auto flag = [this](QAbstractButton* box, bool TPrintOptions::*field) {
    connect(box, &QAbstractButton::toggled, this,
            [field](bool checked) { PrintOptions().*field = checked; });
  };
  flag(ignoreBlankColChkBox, &TPrintOptions::SkipBlankLine);
  flag(ignoreConfirmChkBox, &TPrintOptions::IgnoreConfirm);
  flag(PrintLineNumberChkBox, &TPrintOptions::PrintLineNumber);
  flag(PrintHeader, &TPrintOptions::PrintHeader);
  flag(PrintFrameLine, &TPrintOptions::PrintFrameLine);
  flag(HideTaskbar, &TPrintOptions::HideTaskbar);
  flag(newPageCharAvailable, &TPrintOptions::NewPageCharAvailable);
  flag(isLandscape, &TPrintOptions::poLandscape);
  // The box means the opposite of the field: ticked stores false.
  connect(Tumeru, &QAbstractButton::toggled, this,
          [](bool checked) { PrintOptions().NextFileWithNewSheet = !checked; });
  connect(ChangePaperSizeCheckbox, &QAbstractButton::toggled, this, [this](bool checked) {
    PrintOptions().ChangePaperSize = checked;
    ChangePaperSizeCheckboxClick();
  });

  // The spin box signals numbers (arrows and typing); its edit field also tells of typing that
  // leaves no number.
  const auto number = [this](QSpinBox* box, void (TPrintOptions::*set)(int)) {
    // The setter clamps again, so a typed number outside the option's range is never stored.
    const auto store = [box, set] { (PrintOptions().*set)(SpinValue(box)); };
    connect(box, &QSpinBox::valueChanged, this, store);
    connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, store);
  };
  number(tabSpaceSpinBox, &TPrintOptions::SetTabSpace);
  number(LineSpaceHeight, &TPrintOptions::SetLineSpaceHeight);
  number(PageMinSpinEdit, &TPrintOptions::SetPageMin);
  number(PageMaxSpinEdit, &TPrintOptions::SetPageMax);
  connect(OffsetTrackBar, &QSlider::valueChanged, this, [this](int value) {
    PrintOptions().SetOffset(value);
    OffsetTrackBarChange();
  });

  // A pick from the list; typing into the edit field leaves no item selected.
  connect(ChangePaperSizeCombobox, &QComboBox::activated, this,
          &TconfigForm::ChangePaperSizeComboboxChange);
  // Unlike textChanged, textEdited comes only from the user's typing, so FormShow can fill the box
  // without setting a paper.
  connect(ChangePaperSizeCombobox->lineEdit(), &QLineEdit::textEdited, this,
          &TconfigForm::ChangePaperSizeComboboxChange);
  // The controls that change how a sheet prints; a paper picked from the list redraws once the
  // printer has it.
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
           ignoreBlankColChkBox, PrintLineNumberChkBox, PrintHeader, PrintFrameLine,
           newPageCharAvailable, isLandscape})
    connect(box, &QAbstractButton::toggled, this, &TconfigForm::PreviewChanged);
  for (QSpinBox* box : {tabSpaceSpinBox, LineSpaceHeight}) {
    connect(box, &QSpinBox::valueChanged, this, &TconfigForm::PreviewChanged);
    connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
            &TconfigForm::PreviewChanged);
  }
  connect(OffsetTrackBar, &QSlider::valueChanged, this, &TconfigForm::PreviewChanged);

  connect(OKBtn, &QPushButton::clicked, this, &TconfigForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TconfigForm::CancelBtnClick);
}

// A spin edit holding no decimal integer counts as its lower end.
int TconfigForm::SpinValue(const QSpinBox* box) {
  bool ok = false;
  // "12" gives 12; an empty field or a lone minus sign gives the minimum.
  const int value = box->cleanText().toInt(&ok);
  return ok ? value : box->minimum();
}

void TconfigForm::ShowOptions() {
  if (!ControlsMade) return;
  // PrintOptions() may already hold one-run settings here, which the snapshot does not.
  const TPrintOptions& options = Loaded;
  SetChecked(ignoreBlankColChkBox, options.SkipBlankLine);
  SetChecked(ignoreConfirmChkBox, options.IgnoreConfirm);
  SetChecked(PrintLineNumberChkBox, options.PrintLineNumber);
  SetChecked(PrintHeader, options.PrintHeader);
  SetChecked(PrintFrameLine, options.PrintFrameLine);
  SetChecked(HideTaskbar, options.HideTaskbar);
  SetChecked(Tumeru, !options.NextFileWithNewSheet);
  SetChecked(newPageCharAvailable, options.NewPageCharAvailable);
  SetChecked(isLandscape, options.poLandscape);
  SetChecked(isPortrait, !options.poLandscape);
  SetChecked(ChangePaperSizeCheckbox, options.ChangePaperSize);
  SetValue(tabSpaceSpinBox, options.TabSpace());
  SetValue(LineSpaceHeight, options.LineSpaceHeight());
  SetValue(OffsetTrackBar, options.Offset());
  SetValue(PageMinSpinEdit, options.PageMin());
  SetValue(PageMaxSpinEdit, options.PageMax());
  // The blocked signal did not run this, so the paper box and its label are brought into line by
  // hand.
  ChangePaperSizeCheckboxClick();
}

void TconfigForm::FormCreate() {
  // Installed before the first load, so that load fills Loaded too.
  SetOnSettingsLoaded([this] {
    Loaded.Assign(PrintOptions());
    ShowOptions();
  });
  LoadSettings();
}

void TconfigForm::FormDestroy() {
  SaveSettings();
}

void TconfigForm::FormShow() {
  // ShowOptions moves the slider with its signals blocked, which leaves the number in YohakuValue
  // unchanged until now.
  OffsetTrackBarChange();

  const std::uint32_t supported = SupportedSettings();
  const bool orientation = supported & kOrientationSettable;
  OrientationChangeable->setVisible(!orientation);
  isLandscape->setEnabled(orientation);
  isPortrait->setEnabled(orientation);

  // Without a printer the first test is already false, so KwPrinter is not asked again.
  const bool paperSize =
      (supported & kPaperSizeSettable) && (KwPrinter->GetAvailableInfo() & kPaperListKnown);
  papersizechangeable->setVisible(!paperSize);
  ChangePaperSizeCheckbox->setEnabled(paperSize);
  if (!paperSize) {
    SizeLabel->setEnabled(false);
    ChangePaperSizeCombobox->setEnabled(false);
    return;
  }
  ChangePaperSizeCheckboxClick();
  // Filling and selecting from code runs no change handler: showing changes nothing on the printer.
  ChangePaperSizeCombobox->clear();
  for (const std::string& name : KwPrinter->GetPaperSizeNames())
    ChangePaperSizeCombobox->addItem(QString::fromStdString(name));
  ChangePaperSizeCombobox->setCurrentIndex(CurrentPaperIndex());
}

void TconfigForm::OffsetTrackBarChange() {
  YohakuValue->setText(QString::number(OffsetTrackBar->value()));
}

void TconfigForm::ChangePaperSizeCheckboxClick() {
  const bool ticked = ChangePaperSizeCheckbox->isChecked();
  ChangePaperSizeCombobox->setEnabled(ticked);
  SizeLabel->setEnabled(ticked);
}

void TconfigForm::ChangePaperSizeComboboxChange() {
  // The text must equal the item's as well: a half-typed name can leave the old index in place,
  // and must not set a paper.
  const int index = ChangePaperSizeCombobox->currentIndex();
  if (index < 0 ||
      ChangePaperSizeCombobox->currentText() != ChangePaperSizeCombobox->itemText(index))
    return;
  // The index counts in the printer's own list, so the box must keep the order of
  // GetPaperSizeNames.
  KwPrinter->SetPaperSizeNumber(KwPrinter->GetPaperSizeNumbers(index));
  KwPrinter->ApplySettings();
  PreviewChanged();
}

// The dialog closes first, so that it closes even when the handler raises.
void TconfigForm::OKBtnClick() {
  accept();
  SaveSettings();
}

void TconfigForm::CancelBtnClick() {
  reject();
  // The controls have already changed PrintOptions(), so undoing means loading again. This also
  // puts the stored paper size back onto a printer that offers it.
  LoadSettings();
}

void TconfigForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, such as on restoring a minimised window; the
  // dialog then keeps its place and contents.
  if (event->spontaneous()) return;
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  FormShow();
  ShowPreview();
}

void TconfigForm::SetPreview(TOptionsPreviewFunction preview) {
  Preview = std::move(preview);
}

void TconfigForm::PreviewChanged() {
  // One queued redraw serves any number of changes, so dragging the slider does not lay out a
  // sheet for each step.
  if (!Preview || !isVisible() || PreviewPending) return;
  PreviewPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before drawing, so a change made meanwhile queues a new redraw.
        PreviewPending = false;
        if (isVisible()) ShowPreview();
      },
      Qt::QueuedConnection);
}

void TconfigForm::ShowPreview() {
  if (!Preview) return;
  const qreal ratio = SheetPicture->devicePixelRatioF();
  // The sheet is painted in real pixels: a 300 by 400 label at ratio 2 asks for 600 by 800, and
  // the ratio set on the image below shows it at 300 by 400 again.
  const TOptionsPreview preview = Preview(SheetPicture->contentsRect().size() * ratio);
  const bool shown = !preview.Sheet.isNull();
  if (shown) {
    QImage sheet = preview.Sheet;
    sheet.setDevicePixelRatio(ratio);
    SheetPicture->setPixmap(QPixmap::fromImage(sheet));
  } else {
    // Setting text also removes the picture of the sheet shown before.
    SheetPicture->setText(QString::fromStdString(preview.Message));
  }
  // Without a sheet the numbers mean nothing.
  const auto number = [shown](QLabel* label, int value, const char* unit) {
    label->setText(shown ? QString::number(value) + QString::fromUtf8(unit) : QStringLiteral("-"));
  };
  number(LinesPerPageValue, preview.LinesPerPage, " 行");
  number(CharactersPerLineValue, preview.CharactersPerLine, " 文字");
  number(SamplePagesValue, preview.Pages, " ページ");
  number(SampleSheetsValue, preview.Sheets, " 枚");
}

// Esc is the Cancel button; the close box (QDialog's reject) runs no handler.
void TconfigForm::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    // QDialog itself would only call reject() on Esc, leaving the edits in PrintOptions(); the
    // click also loads the settings again.
    CancelBtn->click();
    return;
  }
  QDialog::keyPressEvent(event);
}
