/*
 * Finds the program that opens a file or a web page from the desktop's association files, starts
 * programs, and shows status icons through Qt. A lookup goes from a MIME type to application ids,
 * from an id to its desktop entry, and from the Exec line to a program path; a step that finds
 * nothing lets the search move on to the next candidate. Status icon calls go through one
 * replaceable handler, whose built-in form keeps the icons in a map by uID and turns Qt
 * activations into mouse messages for the window callback.
 */
#include "platform/ShellApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/XdgFolders.h"

namespace {

namespace fs = std::filesystem;

// What ".htm" files stand for: the handler of web addresses, else of HTML pages.
const std::vector<std::string> kWebPageTypes = {"x-scheme-handler/http", "text/html"};

// An unset variable reads as an empty one, since a std::string cannot be made from a null pointer.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    // A missing separator counts as one at the end of the text, which makes the next start pass
    // the size and ends the loop. Empty parts are skipped, so "a;;b;" gives "a" and "b".
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The data folders, the user's first.
std::vector<fs::path> DataDirs() {
  std::vector<fs::path> dirs;
  if (const fs::path home = XdgDataHome(); !home.empty()) dirs.push_back(home);
  for (const fs::path& dir : XdgDataDirs()) dirs.push_back(dir);
  return dirs;
}

// The association lists in the order they are consulted: per folder, the lists of the current
// desktops before the common one; configuration folders before the application folders.
std::vector<fs::path> MimeAppsLists() {
  std::vector<fs::path> folders;
  if (const fs::path home = XdgConfigHome(); !home.empty()) folders.push_back(home);
  for (const fs::path& dir : XdgConfigDirs()) folders.push_back(dir);
  for (const fs::path& dir : DataDirs()) folders.push_back(dir / "applications");
  std::vector<std::string> desktops;
  for (std::string desktop : Split(Env("XDG_CURRENT_DESKTOP"), ':')) {
    // The list files carry the desktop name in lower case: "One:Two" yields one-mimeapps.list and
    // two-mimeapps.list in each folder. The cast is needed because tolower is undefined for
    // negative char values.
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
  // A file that cannot be opened yields no lines and so counts as one without the key.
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
    // Only the first '=' separates, so a value may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    std::size_t start = equals + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    // The first match wins. An empty value is returned as "", which differs from the nullopt of a
    // missing key.
    return line.substr(start);
  }
  return std::nullopt;
}

// The desktop entry file of an application id, "" when none is installed.
fs::path FindDesktopEntry(const std::string& id) {
  // An id is a plain file name; one with a slash could lead out of the applications folder.
  if (id.empty() || id.find('/') != std::string::npos) return {};
  for (const fs::path& dir : DataDirs()) {
    const fs::path entry = dir / "applications" / id;
    std::error_code error;
    // The user's folder comes first, so an entry there hides a system entry with the same id.
    if (fs::is_regular_file(entry, error)) return entry;
  }
  return {};
}

// The words of an Exec value: the desktop-entry escapes undone, double-quoted words taken whole.
std::vector<std::string> ExecWords(const std::string& exec) {
  // Two passes are needed, because the escapes of the file format lie on top of the quoting of the
  // command line. Four backslashes inside quotes become two in the first pass and one in the
  // second.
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
        // An unknown escape keeps its backslash, so that \" reaches the second pass and can stand
        // for a quote inside a quoted word.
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
      // Inside quotes a backslash makes the next character literal, so an escaped quote does not
      // end the word. Without a closing quote the word runs to the end of the text.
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
  // A path is not checked for existence; only bare names can fail here.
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
    // For "env LANG=C viewer %f" first stops at 2, the word "viewer". The remaining words are
    // dropped, since only the program is wanted.
    first = 1;
    while (first < words.size() && words[first].find('=') != std::string::npos) ++first;
  }
  // The index passes the end when Exec is empty or holds nothing but env and its settings.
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
  // The type is the outer loop, so an application that merely says it handles the first type is
  // preferred to a chosen default for the second.
  for (const std::string& type : types) {
    for (const fs::path& list : MimeAppsLists()) {
      const std::optional<std::string> ids = ReadKey(list, "Default Applications", type);
      if (!ids) continue;
      const std::string program = FirstInstalled(*ids);
      // A list whose applications are all missing does not end the search; the next list is asked.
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

// Owned by the application object, so that none outlives it.
std::map<unsigned, QPointer<QSystemTrayIcon>>& StatusIcons() {
  // A QPointer turns null when its icon is destroyed with the application object, so an entry can
  // outlast its icon without dangling.
  static std::map<unsigned, QPointer<QSystemTrayIcon>> icons;
  return icons;
}

void Show(QSystemTrayIcon& icon, const TNotifyIconData& data) {
  icon.setIcon(data.hIcon);
  // The tip is set either way: a NIM_MODIFY without NIF_TIP clears the former one.
  icon.setToolTip(data.uFlags & NIF_TIP ? QString::fromStdString(data.szTip) : QString());
}

bool StatusIconNotify(unsigned message, const TNotifyIconData& data) {
  auto& icons = StatusIcons();
  auto found = icons.find(data.uID);
  // An entry whose icon is gone is dropped first, so that its id can be added again and the cases
  // below meet only live icons.
  if (found != icons.end() && !found->second) {
    icons.erase(found);
    found = icons.end();
  }
  switch (message) {
    case NIM_ADD: {
      // An id already in use is refused rather than replaced; changing an icon takes NIM_MODIFY.
      if (found != icons.end() || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
      auto* icon = new QSystemTrayIcon(QCoreApplication::instance());
      Show(*icon, data);
      // The id, message and window are copied, because `data` need not outlive this call while the
      // icon does. They stay as given at NIM_ADD, as NIM_MODIFY changes only the picture and the
      // tip. The icon is also the connection's context, so the connection ends with it.
      QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                       [id = data.uID, msg = data.uCallbackMessage,
                        window = data.hWnd](QSystemTrayIcon::ActivationReason reason) {
                         for (const std::uint32_t mouse : MouseMessagesOf(reason)) {
                           // The window gets the icon's id as the second field and the mouse
                           // message as the third, one call per mouse message.
                           TMessage m{msg, id, static_cast<std::intptr_t>(mouse)};
                           window(m);
                         }
                       });
      icon->show();
      icons.emplace(data.uID, icon);
      return true;
    }
    case NIM_MODIFY:
      if (found == icons.end()) return false;
      Show(*found->second, data);
      return true;
    case NIM_DELETE:
      if (found == icons.end()) return false;
      // Deleting the icon also takes it off its parent's list of children, so the application
      // object does not delete it again.
      delete found->second;
      icons.erase(found);
      return true;
  }
  return false;
}

// A static inside the function is initialised on first use, so a call made during the start-up of
// other statics finds the built-in handler in place.
TShellNotifyIconHandler& Handler() {
  static TShellNotifyIconHandler handler = StatusIconNotify;
  return handler;
}

}  // namespace

bool Shell_NotifyIcon(unsigned message, const TNotifyIconData& data) {
  return Handler()(message, data);
}

TShellNotifyIconHandler SetShellNotifyIconHandler(TShellNotifyIconHandler handler) {
  if (!handler) handler = StatusIconNotify;
  // After the swap `handler` holds the former handler. Returning it lets a caller put it back
  // later; passing null installs the built-in one.
  std::swap(Handler(), handler);
  return handler;
}

// Qt reports a whole activation at once, while a window expects the press and the release, so each
// known reason yields both in that order. For a double click the second press is WM_LBUTTONDBLCLK.
// An unknown reason yields no messages.
std::vector<std::uint32_t> MouseMessagesOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
      return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
      return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
      return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    case QSystemTrayIcon::Unknown:
      break;
  }
  return {};
}

std::string FindExecutable(const std::string& fileName) {
  std::error_code error;
  // A folder or a missing file has no program, and the error code keeps a failed check from
  // throwing.
  if (fileName.empty() || !fs::is_regular_file(fileName, error)) return "";
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(fileName.c_str()));
  return DefaultApplication({type.name().toStdString()});
}

std::string FindWebBrowser() {
  const std::string browser = DefaultApplication(kWebPageTypes);
  // BROWSER is consulted only when the associations name no installed program.
  return browser.empty() ? BrowserVariable() : browser;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) list.append(QString::fromStdString(argument));
  // No shell is involved: each element arrives as one argument, so spaces need no quoting. The
  // result tells only whether the program started, not how it ended.
  return QProcess::startDetached(QFile::decodeName(program.c_str()), list);
}
