#include "frontend/openbrowser3.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/SysUtils.h"

std::string DefaultBrowser;

namespace {

namespace fs = std::filesystem;

// What ".htm" files stood for: the handler of web addresses, else of HTML pages.
const std::vector<std::string> kWebPageTypes = {"x-scheme-handler/http", "text/html"};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// An XDG base directory and its search list, with the XDG defaults.
fs::path HomeDir(const char* variable, const char* fallback) {
  const std::string value = Env(variable);
  if (!value.empty()) return value;
  return fs::path(Env("HOME")) / fallback;
}

std::vector<fs::path> SearchDirs(const char* variable, const char* fallback) {
  std::string value = Env(variable);
  if (value.empty()) value = fallback;
  std::vector<fs::path> dirs;
  for (const std::string& dir : Split(value, ':')) dirs.emplace_back(dir);
  return dirs;
}

// The data folders, the user's first.
std::vector<fs::path> DataDirs() {
  std::vector<fs::path> dirs = {HomeDir("XDG_DATA_HOME", ".local/share")};
  for (const fs::path& dir : SearchDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    dirs.push_back(dir);
  return dirs;
}

// The association lists in the order they are consulted: per folder, the lists of the current
// desktops before the common one; configuration folders before the application folders.
std::vector<fs::path> MimeAppsLists() {
  std::vector<fs::path> folders = {HomeDir("XDG_CONFIG_HOME", ".config")};
  for (const fs::path& dir : SearchDirs("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back(dir);
  for (const fs::path& dir : DataDirs()) folders.push_back(dir / "applications");
  std::vector<std::string> desktops;
  for (std::string desktop : Split(Env("XDG_CURRENT_DESKTOP"), ':')) {
    for (char& c : desktop) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    desktops.push_back(desktop);
  }
  std::vector<fs::path> lists;
  for (const fs::path& folder : folders) {
    for (const std::string& desktop : desktops)
      lists.push_back(folder / (desktop + "-mimeapps.list"));
    lists.push_back(folder / "mimeapps.list");
  }
  return lists;
}

// The value of `key` in group `group` of a desktop-entry style file.
std::optional<std::string> ReadKey(const fs::path& file, const std::string& group,
                                   const std::string& key) {
  std::ifstream in(file);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[" + group + "]";
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    std::size_t start = equals + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    return line.substr(start);
  }
  return std::nullopt;
}

// The desktop entry file of an application id, "" when none is installed.
fs::path FindDesktopEntry(const std::string& id) {
  if (id.empty() || id.find('/') != std::string::npos) return {};
  for (const fs::path& dir : DataDirs()) {
    const fs::path entry = dir / "applications" / id;
    std::error_code error;
    if (fs::is_regular_file(entry, error)) return entry;
  }
  return {};
}

// The words of an Exec value: the desktop-entry escapes undone, double-quoted words taken whole.
std::vector<std::string> ExecWords(const std::string& exec) {
  std::string value;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '\\' || i + 1 == exec.size()) {
      value += exec[i];
      continue;
    }
    switch (exec[++i]) {
      case 's':
        value += ' ';
        break;
      case 't':
        value += '\t';
        break;
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case '\\':
        value += '\\';
        break;
      default:
        value += '\\';
        value += exec[i];
    }
  }
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == ' ' || value[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (value[i] == '"') {
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        word += value[i];
      }
      ++i;
    } else {
      while (i < value.size() && value[i] != ' ' && value[i] != '\t') word += value[i++];
    }
    words.push_back(word);
  }
  return words;
}

// The full path of a program named as in a command line: a path as it stands, a bare name
// searched in PATH. "" when there is no such program.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return QStandardPaths::findExecutable(QString::fromStdString(program)).toStdString();
}

// The program an application's entry starts. A leading "env NAME=value ..." only sets variables
// for the program after it.
std::string ProgramOfEntry(const fs::path& entry) {
  const std::optional<std::string> exec = ReadKey(entry, "Desktop Entry", "Exec");
  if (!exec) return "";
  const std::vector<std::string> words = ExecWords(*exec);
  std::size_t first = 0;
  if (!words.empty() && fs::path(words[0]).filename() == "env") {
    first = 1;
    while (first < words.size() && words[first].find('=') != std::string::npos) ++first;
  }
  return first < words.size() ? ResolveProgram(words[first]) : "";
}

// The first installed application of an association list ("a.desktop;b.desktop;").
std::string FirstInstalled(const std::string& ids) {
  for (const std::string& id : Split(ids, ';')) {
    const fs::path entry = FindDesktopEntry(id);
    if (entry.empty()) continue;
    const std::string program = ProgramOfEntry(entry);
    if (!program.empty()) return program;
  }
  return "";
}

// The default application of the first of `types` that has one: the users' and the system's
// choices, then the applications that say they handle the type.
std::string DefaultApplication(const std::vector<std::string>& types) {
  for (const std::string& type : types) {
    for (const fs::path& list : MimeAppsLists()) {
      const std::optional<std::string> ids = ReadKey(list, "Default Applications", type);
      if (!ids) continue;
      const std::string program = FirstInstalled(*ids);
      if (!program.empty()) return program;
    }
    for (const fs::path& dir : DataDirs()) {
      const std::optional<std::string> ids =
          ReadKey(dir / "applications" / "mimeinfo.cache", "MIME Cache", type);
      if (!ids) continue;
      const std::string program = FirstInstalled(*ids);
      if (!program.empty()) return program;
    }
  }
  return "";
}

// The first browser of the BROWSER list ("firefox:lynx", entries may carry arguments).
std::string BrowserVariable() {
  for (const std::string& command : Split(Env("BROWSER"), ':')) {
    const std::vector<std::string> words = ExecWords(command);
    if (words.empty()) continue;
    const std::string program = ResolveProgram(words[0]);
    if (!program.empty()) return program;
  }
  return "";
}

bool IsExistingFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

}  // namespace

void InitializeOpenBrowser3() {
  DefaultBrowser = GetAssociatedExe("");
}

void FinalizeOpenBrowser3() {
  DefaultBrowser.clear();
}

std::string GetAssociatedExe(const std::string& fileName) {
  if (!IsExistingFile(fileName)) {
    const std::string browser = DefaultApplication(kWebPageTypes);
    return browser.empty() ? BrowserVariable() : browser;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(fileName.c_str()));
  return DefaultApplication({type.name().toStdString()});
}

void OpenURL(const std::string& address) {
  if (!IsExistingFile(DefaultBrowser))
    throw Exception("Das angegebene Browserprogramm exitiert nicht!");
  // Like a browser that does not answer, one that cannot be started shows nothing.
  QProcess::startDetached(QString::fromStdString(DefaultBrowser),
                          {QString::fromStdString(address)});
}
