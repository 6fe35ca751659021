// The settings file: where it lives, and how the print options, the print font and the printer's
// paper size are loaded from it and saved to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Bits of TKwPrinter::GetSupportedSettings and GetAvailableInfo that the settings look at.
inline constexpr std::uint32_t kOrientationSettable = 1u << 0;
inline constexpr std::uint32_t kPaperSizeSettable = 1u << 1;
inline constexpr std::uint8_t kPaperListKnown = 1u << 0;

// The settings file of the executable at `exePath`: beside it, named after it with the extension
// replaced by ".ini", when its folder is writable; else the same name in
// $XDG_CONFIG_HOME/quillmoor (~/.config/quillmoor when unset), created by the first write.
std::string SettingsFileNameFor(const std::string& exePath);

// The running program's settings file; every reader and writer asks for it when it opens the file.
std::string SettingsFileName();
// Makes SettingsFileName answer `fileName` ("" goes back to the executable's): for tests.
void SetSettingsFileName(std::string fileName);

// File to PrintOptions() (all but PageMin and PageMax) and the stored paper size onto KwPrinter;
// a stored paper size the printer does not offer is replaced in the file by the printer's own.
// Raises what the printer object raises; the options read before it stay in force.
void LoadSettings();

// PrintOptions() and KwPrinter's paper size to the file, key by key. A write that fails raises
// EIniFileException "<path> に書き込めません"; the keys written before it stay written.
void SaveSettings();

// Called by LoadSettings once the stored options are in PrintOptions(), before the printer is
// touched: the options dialog shows them. Empty for none.
void SetOnSettingsLoaded(std::function<void()> handler);

// Output folder of the built-in PDF printer ([Printer] PdfFolder); "" stands for ~/PDF.
std::string ReadPdfFolder();
