// The options dialog. Its controls edit the fields of PrintOptions() in place, so every reader sees
// a change at once; it also shows what the current printer can set and offers its paper list.
// Creation loads the settings file, FormDestroy (which its owner runs at the program's end) saves
// it; OK saves, Cancel (and Esc) reloads, and the close box does neither.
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
  ~TconfigForm() override;

  void FormCreate();
  // Saves the settings. Not run by the destructor: the owner runs it at the program's end, while
  // the error box can still show a save that fails.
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

// The program's options dialog while it exists; made during the main window's creation by the
// program's owner of its forms, which sets and clears this.
extern TconfigForm* configForm;
