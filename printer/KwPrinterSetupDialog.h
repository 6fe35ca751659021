// The printer setup dialog: the user picks a printer, its paper size and orientation. A confirmed
// choice goes to the platform printer object, and the printer object of the system takes its
// settings copy and capability information anew.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "printer/DevMode.h"
#include "ui_printerSetup.h"

// The dialog's window. It works on a device-mode block of the printer it shows: the current
// printer's block as handed in, another printer's driver defaults.
class TPrinterSetupForm : public QDialog, public Ui::TPrinterSetupForm {
  Q_OBJECT

 public:
  // Shows `device` with `devMode`, a block the form may change.
  TPrinterSetupForm(const std::string& device, THGlobal devMode, QWidget* parent = nullptr);

  // The printer shown.
  const std::string& ChosenDevice() const { return Device; }
  // The shown printer's block with the chosen paper size and orientation written in, as far as the
  // printer lets them be set.
  THGlobal ChosenDevMode();

  void PrinterComboChange();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowPrinter(const std::string& device, THGlobal devMode);

  std::string CurrentDevice;
  THGlobal CurrentDevMode;
  std::string Device;
  THGlobal DevMode;
  std::vector<std::uint16_t> PaperNumbers;
};

// The class library's printer setup dialog: Execute shows the form on a copy of the current
// printer's device mode and, when the user confirms, validates the choice with the driver and gives
// printer and device mode to the platform printer object. Raises EPrinter when there is no printer
// or the driver rejects the choice; the platform printer then keeps its settings.
class TPrinterSetupDialog {
 public:
  virtual ~TPrinterSetupDialog() = default;
  // True when the user confirmed.
  virtual bool Execute();
};

class TKwPrinterSetupDialog : public TPrinterSetupDialog {
 public:
  // A confirmed dialog refreshes KwPrinter, also when the same printer was chosen again; a
  // cancelled one changes nothing.
  bool Execute() override;
};
