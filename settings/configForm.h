// The options dialog. Its controls edit the fields of PrintOptions() in place, so every reader sees
// a change at once; it also shows what the current printer can set and offers its paper list.
// Creation loads the settings file, FormDestroy (which its owner runs at the program's end) saves
// it; OK saves, Cancel (and Esc) reloads, and the close box does neither. Beside the controls it
// shows a sample sheet as those options print it, drawn only while the dialog is visible.
// The controls (the members of Ui::TconfigForm) are made only when the dialog is first shown or
// CreateControls is run: a print without a window never pays for them.
#pragma once

#include <QDialog>

#include "settings/OptionsPreview.h"
#include "settings/PrintOptions.h"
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

  // Makes the controls, showing the options as the last load left them; until then every member
  // of Ui::TconfigForm is null. Showing the dialog runs it; later calls do nothing.
  void CreateControls();
  // Whether the "HideTaskbar" box is ticked, made or not.
  bool HideTaskbarChecked() const;
  void setVisible(bool visible) override;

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

  // What draws the sample sheet; without one the preview stays empty. Called only while the
  // dialog is shown: when it is shown and after every change of a control.
  void SetPreview(TOptionsPreviewFunction preview);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ConnectControls();
  // Puts the loaded values into the controls (once they exist) without running their change
  // handlers.
  void ShowOptions();
  static int SpinValue(const QSpinBox* box);
  // Redraws the preview once the changes of this event are in (a spin edit tells of one change
  // twice), and only while the dialog is visible.
  void PreviewChanged();
  void ShowPreview();

  TOptionsPreviewFunction Preview;
  bool PreviewPending = false;
  bool ControlsMade = false;
  // The options as the last load left them: what the controls show when they are made.
  TPrintOptions Loaded;
};

// The program's options dialog while it exists; made during the main window's creation by the
// program's owner of its forms, which sets and clears this.
extern TconfigForm* configForm;
