// The settings file: where it lives, and how the print options, the print font and the printer's
// paper size are loaded from it and saved to it.
#pragma once

#include <functional>
#include <string>

#include "platform/IniFiles.h"

// Where the settings of the executable at `exePath` live; the file is named after the executable
// with the extension replaced by ".ini".
struct TSettingsLocation {
  // The file that is read and written.
  std::string FileName;
  // Read in its place while FileName is missing (or empty); its first write starts as a copy.
  // "" for none.
  std::string DefaultsFileName;
};

// Beside the executable when its folder is writable (a portable install, the build tree): nothing
// else counts then. Otherwise the user's $XDG_CONFIG_HOME/quillmoor (~/.config/quillmoor when
// unset or not absolute) is written; until it exists, an administrator's file is read: the one
// beside the executable, else the first of $XDG_CONFIG_DIRS/quillmoor (/etc/xdg when the list has
// no absolute folder). The folders follow platform/XdgFolders.h.
TSettingsLocation SettingsLocationFor(const std::string& exePath);

// The running program's settings file; every reader and writer opens it through this, at the
// moment of use.
TIniFile SettingsFile();
// The file the running program writes its settings to.
std::string SettingsFileName();
// Makes SettingsFile use `fileName` alone ("" goes back to the executable's): for tests. Returns
// the one it replaces.
std::string SetSettingsFileName(std::string fileName);

// File to PrintOptions() (all but PageMin and PageMax) and the stored paper size onto KwPrinter;
// a stored paper size the printer does not offer is replaced in the file by the printer's own.
// Then the one-run settings, if any. Raises what the printer object raises; the options read
// before it stay in force.
void LoadSettings();

// PrintOptions() and KwPrinter's paper size to the file, in one replace of it; nothing while
// one-run settings are in force. A write that fails raises
// EIniFileException "<path> に書き込めません"; the keys that fit before it stay written.
void SaveSettings();

// Called by LoadSettings once the stored options are in PrintOptions(), before the printer is
// touched: the options dialog shows them. Empty for none. Returns the one it replaces.
std::function<void()> SetOnSettingsLoaded(std::function<void()> handler);

// Settings for one run (the command line's): LoadSettings applies them after the file's, and
// while they are set nothing writes to the file, so the file keeps what the user chose for every
// run. Empty for none.
void SetOneRunSettings(std::function<void()> apply);

// Output folder of the built-in PDF printer ([Printer] PdfFolder); "" stands for ~/PDF.
std::string ReadPdfFolder();
