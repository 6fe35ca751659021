// The options dialog. Its controls edit the fields of PrintOptions() in place, so every reader sees
// a change at once; it also shows what the current printer can set and offers its paper list.
// Creation loads the settings file, destruction saves it; OK saves, Cancel (and Esc) reloads, and
// the close box does neither.
#pragma once

#include <QDialog>

#include "ui_configForm.h"

class QKeyEvent;
class QShowEvent;
class QSpinBox;

class TconfigForm : public QDialog, public Ui::TconfigForm {
  Q_OBJECT

 public:
  // Runs FormCreate; what it raises goes to the application's error box and the dialog exists.
  explicit TconfigForm(QWidget* parent = nullptr);
  // Runs FormDestroy; what it raises goes to the application's error box.
  ~TconfigForm() override;

  void FormCreate();
  void FormDestroy();
  void FormShow();
  void OffsetTrackBarChange();
  void ChangePaperSizeCheckboxClick();
  void ChangePaperSizeComboboxChange();
  void OKBtnClick();
  void CancelBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ConnectControls();
  // Puts the record's values into the controls without running their change handlers.
  void ShowOptions();
  static int SpinValue(const QSpinBox* box);
};

// The program's options dialog, created by the main window.
extern TconfigForm* configForm;
