// The about box: the product's name, version and the maker's addresses; the home-page address is a
// link that opens the default web browser.
#pragma once

#include <QDialog>

#include "ui_AboutBox.h"

class TAboutBox : public QDialog, public Ui::TAboutBox {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // Opens the address of the URL label. What OpenURL raises passes on: from a click it reaches the
  // application's error box, and the about box stays open.
  void URLClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // A click on the URL label: pressed and released with the left button inside it.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The program's about box while it exists, made hidden after the main window
// (frontend/ProgramForms.h).
extern TAboutBox* AboutBox;
