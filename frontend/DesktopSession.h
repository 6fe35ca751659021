// What ties the program into a Linux desktop: the application's icon and desktop entry name, Qt's
// own texts in the user's language, and the entry that starts the program with the session.
#pragma once

#include <QIcon>
#include <QLocale>
#include <QStringList>
#include <string>

// An icon of the program's resource pictures `files`, read when it is first drawn or measured.
QIcon ResourceIcon(QStringList files);

// The printer picture as every window's icon, and "quillmoor" as the desktop entry that window
// lists and docks match the windows with.
void SetApplicationIdentity();

// Loads Qt's translations for `locale` (its file, font and button texts) into the application;
// stays with Qt's English where none are installed. Returns whether a translation was loaded.
bool LoadQtTranslations(const QLocale& locale = QLocale::system());

// The XDG autostart entry of the program: autostart/quillmoor.desktop in the user's configuration
// folder (XdgConfigHome, platform/XdgFolders.h).
std::string AutostartEntryPath();
bool AutostartEnabled();
// Writes the entry, starting `executable`, or removes it. Raises EInOutError when it cannot.
void SetAutostart(bool enabled, const std::string& executable);
