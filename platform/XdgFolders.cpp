/*
 * Finds the user's and the system's configuration, data and cache folders from the XDG variables,
 * falling back to fixed defaults. Single folders go through BaseFolder and lists through
 * SearchFolders; both ignore relative paths.
 */
#include "platform/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

fs::path BaseFolder(const char* variable, const char* underHome) {
  const fs::path value(Env(variable));
  if (value.is_absolute()) return value;
  const fs::path home = HomeFolder();
  // Without a home folder the result is empty, not a relative path that would land in the current
  // directory.
  return home.empty() ? fs::path() : home / underHome;
}

std::vector<fs::path> SearchFolders(const char* variable, std::vector<fs::path> defaults) {
  std::vector<fs::path> folders;
  std::string_view rest = Env(variable);
  // "/a:b::/c" yields /a and /c: the relative and the empty entry are dropped. The defaults apply
  // when no entry survives.
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path folder(rest.substr(0, colon));
    if (folder.is_absolute()) folders.push_back(folder);
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return folders.empty() ? defaults : folders;
}

}  // namespace

fs::path HomeFolder() {
  // An empty HOME counts as unset, and the password database then supplies the folder.
  if (const std::string_view home = Env("HOME"); !home.empty()) return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
    return user->pw_dir;
  return {};
}

fs::path XdgConfigHome() {
  return BaseFolder("XDG_CONFIG_HOME", ".config");
}

std::vector<fs::path> XdgConfigDirs() {
  return SearchFolders("XDG_CONFIG_DIRS", {"/etc/xdg"});
}

fs::path XdgDataHome() {
  return BaseFolder("XDG_DATA_HOME", ".local/share");
}

fs::path XdgCacheHome() {
  return BaseFolder("XDG_CACHE_HOME", ".cache");
}

std::vector<fs::path> XdgDataDirs() {
  return SearchFolders("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}
