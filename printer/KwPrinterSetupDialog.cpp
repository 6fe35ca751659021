/*
 * Edits a private copy of a printer's device mode through the form's controls and hands it to the
 * platform printer only after the driver has accepted it. ShowPrinter fills the controls from a
 * block, ChosenDevMode writes them back into that block, and Execute runs the whole exchange. The
 * derived dialog then refreshes KwPrinter, whose cached settings would otherwise be those from
 * before the choice.
 */
#include "printer/KwPrinterSetupDialog.h"

#include <QShowEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <set>

#include "platform/WidgetsForms.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"

namespace {

// THGlobal is a shared pointer, so copying the handle alone would let edits reach the original
// block, even after a cancel. The handle must not be empty, as it is dereferenced.
THGlobal CopyBlock(const THGlobal& block) {
  return std::make_shared<std::vector<unsigned char>>(*block);
}

// Printers the spooler hides from users; they are not offered.
std::set<std::string> HiddenPrinters() {
  std::set<std::string> hidden;
  for (const TPrinterInfo& info : Spooler().EnumPrinters())
    if (info.Attributes & PRINTER_ATTRIBUTE_HIDDEN) hidden.insert(info.Name);
  return hidden;
}

}  // namespace

TPrinterSetupForm::TPrinterSetupForm(const std::string& device, THGlobal devMode, QWidget* parent)
    : QDialog(parent), CurrentDevice(device), CurrentDevMode(std::move(devMode)) {
  setupUi(this);
  SetUpPixelForm(*this);
  const std::set<std::string> hidden = HiddenPrinters();
  // The current printer is listed even when it is hidden, so that the combo box can select it.
  for (const std::string& name : Printer().Printers())
    if (name == CurrentDevice || !hidden.contains(name))
      PrinterCombo->addItem(QString::fromStdString(name));
  PrinterCombo->setCurrentText(QString::fromStdString(CurrentDevice));
  ShowPrinter(CurrentDevice, CopyBlock(CurrentDevMode));
  // Connected after the initial selection, so filling the combo box does not load the settings a
  // second time.
  connect(PrinterCombo, &QComboBox::currentIndexChanged, this,
          &TPrinterSetupForm::PrinterComboChange);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Back on the current printer the form shows its settings again, not the driver's defaults.
void TPrinterSetupForm::PrinterComboChange() {
  const std::string device = PrinterCombo->currentText().toStdString();
  // Each switch starts from a fresh block, so paper and orientation picked before switching away
  // are dropped.
  ShowPrinter(device, device == CurrentDevice ? CopyBlock(CurrentDevMode)
                                              : Spooler().DefaultDevMode(device));
}

void TPrinterSetupForm::ShowPrinter(const std::string& device, THGlobal devMode) {
  std::string driver, port;
  Spooler().GetDriverAndPort(device, driver, port);
  std::vector<std::string> names;
  // Reads the block before it is moved into DevMode below. PaperNumbers and names match by
  // position, which ties a combo box index to its paper number.
  ReadPaperList(device, port, GlobalLock(devMode), PaperNumbers, names);
  Device = device;
  DevMode = std::move(devMode);

  const TDevMode head = ReadDevMode(GlobalLock(DevMode));
  {
    const QSignalBlocker blocker(PaperCombo);
    PaperCombo->clear();
    for (const std::string& name : names) PaperCombo->addItem(QString::fromStdString(name));
    // The head stores the number signed and the list unsigned: 40000 is held as -25536, and the
    // cast turns it back into 40000.
    const auto found = std::find(PaperNumbers.begin(), PaperNumbers.end(),
                                 static_cast<std::uint16_t>(head.dmPaperSize));
    // An index of -1 shows no paper, and ChosenDevMode then leaves the block's paper size as it
    // was.
    PaperCombo->setCurrentIndex(found == PaperNumbers.end() ? -1
                                                            : int(found - PaperNumbers.begin()));
  }
  PaperGroup->setEnabled((head.dmFields & DM_PAPERSIZE) && !PaperNumbers.empty());
  const bool landscape = head.dmOrientation == DMORIENT_LANDSCAPE;
  LandscapeRadio->setChecked(landscape);
  PortraitRadio->setChecked(!landscape);
  OrientationGroup->setEnabled(head.dmFields & DM_ORIENTATION);
}

// Changes the form's block in place and returns that same block. Settings whose group is disabled
// keep their values, as does the private part behind the head.
THGlobal TPrinterSetupForm::ChosenDevMode() {
  TDevMode head = ReadDevMode(GlobalLock(DevMode));
  const int paper = PaperCombo->currentIndex();
  if (PaperGroup->isEnabled() && paper >= 0)
    head.dmPaperSize = static_cast<std::int16_t>(PaperNumbers[paper]);
  if (OrientationGroup->isEnabled())
    head.dmOrientation = LandscapeRadio->isChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  WriteDevMode(GlobalLock(DevMode), head);
  return DevMode;
}

void TPrinterSetupForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as on restoring a minimized window;
  // centring then would undo the user's placement.
  if (!event->spontaneous()) CenterOnScreen(*this);
}

bool TPrinterSetupDialog::Execute() {
  if (Printer().PrinterIndex() < 0) throw EPrinter("デフォルトのプリンターが選択されていません");
  std::string device, driver, port;
  THGlobal devMode;
  Printer().GetPrinter(device, driver, port, devMode);
  TPrinterSetupForm form(device, CopyBlock(devMode));
  if (form.exec() != QDialog::Accepted) return false;

  const std::string chosen = form.ChosenDevice();
  THGlobal chosenDevMode = form.ChosenDevMode();
  const std::unique_ptr<TPrinterHandle> handle = Spooler().OpenPrinter(chosen);
  // Checked before SetPrinter, so a rejected choice leaves the platform printer untouched.
  if (!handle || Spooler().DocumentProperties(*handle, chosen, GlobalLock(chosenDevMode)) < 0)
    throw EPrinter("プリンターの設定が無効です: " + chosen);
  // Both strings still hold the former printer's values from GetPrinter, so they are looked up for
  // the chosen one.
  Spooler().GetDriverAndPort(chosen, driver, port);
  Printer().SetPrinter(chosen, driver, port, chosenDevMode);
  return true;
}

bool TKwPrinterSetupDialog::Execute() {
  const bool confirmed = TPrinterSetupDialog::Execute();
  if (confirmed) KwPrinter->Refresh();
  return confirmed;
}
