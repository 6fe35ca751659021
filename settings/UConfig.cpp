/*
 * Finds the settings file and moves values between it, PrintOptions() and KwPrinter. Each access
 * opens the file anew through SettingsFile, which uses a name set by the caller or else the place
 * SettingsLocationFor works out from the executable's path. Loading goes in a fixed order:
 * options, the loaded handler, the printer's paper, then one-run settings. Saving gathers the
 * values first and writes them in one call. The file name override, the handler and the one-run
 * function are function statics shared by the whole program.
 */
#include "settings/UConfig.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/XdgFolders.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"

namespace {

namespace fs = std::filesystem;

std::string& SettingsFileNameOverride() {
  static std::string fileName;
  return fileName;
}

std::function<void()>& OnSettingsLoaded() {
  static std::function<void()> handler;
  return handler;
}

std::function<void()>& OneRunSettings() {
  static std::function<void()> apply;
  return apply;
}

// A regular file with something in it: an empty one says nothing.
bool IsSettingsFile(const fs::path& path) {
  std::error_code error;
  // A failing file_size returns the largest value, which passes the test for more than 0, so the
  // error has to be checked last.
  return fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
}

// The [Option] keys in the order of the file, each holding a boolean or an integer field.
struct TOptionKey {
  const char* Name;
  // Null marks an integer key, read and written through Get and Set; Set clamps what the file
  // holds, so a TabSpace of 50 becomes 20.
  bool TPrintOptions::*Flag;
  int (TPrintOptions::*Get)() const;
  void (TPrintOptions::*Set)(int);
};

constexpr TOptionKey kOptionKeys[] = {
    {"SkipBlankLine", &TPrintOptions::SkipBlankLine, nullptr, nullptr},
    {"TabSpace", nullptr, &TPrintOptions::TabSpace, &TPrintOptions::SetTabSpace},
    {"IgnoreConfirm", &TPrintOptions::IgnoreConfirm, nullptr, nullptr},
    {"PrintLineNumber", &TPrintOptions::PrintLineNumber, nullptr, nullptr},
    {"Offset", nullptr, &TPrintOptions::Offset, &TPrintOptions::SetOffset},
    {"LineSpaceHeight", nullptr, &TPrintOptions::LineSpaceHeight,
     &TPrintOptions::SetLineSpaceHeight},
    {"PrintHeader", &TPrintOptions::PrintHeader, nullptr, nullptr},
    {"PrintFrameLine", &TPrintOptions::PrintFrameLine, nullptr, nullptr},
    {"HideTaskbar", &TPrintOptions::HideTaskbar, nullptr, nullptr},
    {"NextFileWithNewSheet", &TPrintOptions::NextFileWithNewSheet, nullptr, nullptr},
    {"NewPageCharAvailable", &TPrintOptions::NewPageCharAvailable, nullptr, nullptr},
};

}  // namespace

TSettingsLocation SettingsLocationFor(const std::string& exePath) {
  // For /opt/q/vexmo this gives vexmo.ini; a name that already has an extension loses it.
  const fs::path name = fs::path(exePath).filename().replace_extension(".ini");
  const fs::path folder = fs::path(exePath).parent_path();
  // A writable folder wins even when it holds no settings file yet. A bare name has no folder and
  // goes on below.
  if (!folder.empty() && access(folder.c_str(), W_OK) == 0) return {(folder / name).string(), {}};

  TSettingsLocation location{(XdgConfigHome() / "quillmoor" / name).string(), {}};
  if (IsSettingsFile(location.FileName)) return location;
  std::vector<fs::path> candidates;
  // Order decides: the first candidate with content is used, and the others are not merged in.
  if (!folder.empty()) candidates.push_back(folder / name);
  for (const fs::path& dir : XdgConfigDirs()) candidates.push_back(dir / "quillmoor" / name);
  for (const fs::path& candidate : candidates) {
    if (IsSettingsFile(candidate)) {
      location.DefaultsFileName = candidate.string();
      break;
    }
  }
  return location;
}

TIniFile SettingsFile() {
  if (!SettingsFileNameOverride().empty()) return TIniFile(SettingsFileNameOverride());
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  // Without a readable link the bare name has no folder, so the file is vexmo.ini in the user's
  // configuration folder.
  TSettingsLocation location = SettingsLocationFor(error ? "vexmo" : exe.string());
  return TIniFile(std::move(location.FileName), std::move(location.DefaultsFileName));
}

std::string SettingsFileName() {
  return SettingsFile().FileName();
}

std::string SetSettingsFileName(std::string fileName) {
  return std::exchange(SettingsFileNameOverride(), std::move(fileName));
}

std::function<void()> SetOnSettingsLoaded(std::function<void()> handler) {
  return std::exchange(OnSettingsLoaded(), std::move(handler));
}

void SetOneRunSettings(std::function<void()> apply) {
  OneRunSettings() = std::move(apply);
}

void LoadSettings() {
  TIniFile ini = SettingsFile();
  TPrintOptions& options = PrintOptions();
  // A key the file lacks falls back to these and not to the current value, so loading again also
  // drops unsaved edits.
  const TPrintOptions defaults;
  for (const TOptionKey& key : kOptionKeys) {
    if (key.Flag != nullptr)
      options.*key.Flag = ini.ReadBool("Option", key.Name, defaults.*key.Flag);
    else
      (options.*key.Set)(ini.ReadInteger("Option", key.Name, (defaults.*key.Get)()));
  }
  // A size no font can have (0, negative, or one no rasteriser takes) is clamped into the range.
  options.FontSize = std::clamp(ini.ReadInteger("Font", "Size", defaults.FontSize),
                                TPrintOptions::kFontSizeMin, TPrintOptions::kFontSizeMax);
  options.FontName = ini.ReadString("Font", "Name", defaults.FontName);
  options.poLandscape = ini.ReadBool("Printer", "poLandscape", defaults.poLandscape);
  options.ChangePaperSize = ini.ReadBool("Printer", "ChangePaperSize", defaults.ChangePaperSize);
  // Comes before the one-run settings, so the handler sees the file's values without them.
  if (OnSettingsLoaded()) OnSettingsLoaded()();

  // The stored paper size goes back onto the printer whatever ChangePaperSize says.
  TKwPrinter& printer = *KwPrinter;
  if ((printer.GetSupportedSettings() & kPaperSizeSettable) &&
      (printer.GetAvailableInfo() & kPaperListKnown)) {
    // With no stored number the printer's present one is used, and the printer keeps its paper.
    const int stored = ini.ReadInteger("Printer", "PaperSize", printer.GetPaperSizeNumber());
    if (printer.HasPaperSizeNumber(stored)) {
      printer.SetPaperSizeNumber(stored);
      printer.ApplySettings();
    } else if (!OneRunSettings()) {
      ini.WriteInteger("Printer", "PaperSize", printer.GetPaperSizeNumber());
    }
  }
  // Last, so that these win over the file and over the paper just set.
  if (OneRunSettings()) OneRunSettings()();
}

void SaveSettings() {
  // PrintOptions() may hold one-run values by now, which must not become the user's stored choice.
  if (OneRunSettings()) return;
  const TPrintOptions& options = PrintOptions();
  const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  std::vector<TIniValue> values;
  for (const TOptionKey& key : kOptionKeys) {
    values.push_back(
        {"Option", key.Name,
         key.Flag != nullptr ? flag(options.*key.Flag) : std::to_string((options.*key.Get)())});
  }
  values.push_back({"Font", "Size", std::to_string(options.FontSize)});
  values.push_back({"Font", "Name", options.FontName});
  values.push_back({"Printer", "poLandscape", flag(options.poLandscape)});
  values.push_back({"Printer", "ChangePaperSize", flag(options.ChangePaperSize)});
  // A printer that cannot be asked raises only once the options are written.
  std::exception_ptr printerFailure;
  try {
    if (KwPrinter->GetSupportedSettings() & kPaperSizeSettable)
      values.push_back({"Printer", "PaperSize", std::to_string(KwPrinter->GetPaperSizeNumber())});
  } catch (...) {
    // Held back until the write is done; PaperSize is then simply left out of the values.
    printerFailure = std::current_exception();
  }
  SettingsFile().WriteValues(values);
  if (printerFailure) std::rethrow_exception(printerFailure);
}

std::string ReadPdfFolder() {
  return SettingsFile().ReadString("Printer", "PdfFolder", "");
}
