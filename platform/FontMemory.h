// The print fonts of the last run, remembered with everything fontconfig's choice of them rested
// on. Before it can open one font, a process reads fontconfig's whole configuration (some fifty
// files of rules) and Qt lists every installed font: half of what a one-line print costs. While
// the memory holds, a print opens only the remembered fonts' folders, from fontconfig's own
// caches, and reads the whole configuration the moment it asks for another font or for a
// character those fonts lack. A remembered request resolves to the same font file either way, so
// the output is the same.
#pragma once

#include <QString>
#include <filesystem>

// $XDG_CACHE_HOME/quillmoor/print-fonts.
std::filesystem::path FontMemoryFile();

// Call before any font is looked up. When the memory holds (the same environment, and every file
// and folder it names as it was), leaves fontconfig, and so Qt, the remembered fonts' folders
// only and returns true; otherwise changes nothing.
bool OpenRememberedFonts();

// Call before Qt resolves the print font request `name`: reads the whole configuration unless the
// request is a remembered one.
void PrepareFontRequest(const QString& name);
// Call before the fallback fonts are searched for a character the print font lacks.
void PrepareFallbackFonts();

// Notes that the request `name` gave a font of the family `family`; only a request that names the
// family (or a substitute of it) is remembered.
void NoteFontUsed(const QString& name, const QString& family);
// Makes the fonts noted the memory, if the whole configuration was read (when only remembered
// fonts were open, the memory holds as it is). Failing to write it is no error: it only costs the
// next run its head start.
void RememberFontsUsed();
