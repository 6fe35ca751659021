// The user's folders after the freedesktop.org base-directory rules, read from the environment at
// each call. One rule for every variable: a value that is not an absolute path is invalid and
// ignored (an entry of a list, or the whole variable), and the default stands in when nothing
// usable is left.
#pragma once

#include <filesystem>
#include <vector>

// $HOME, else the user's entry in the password database; empty when neither names a folder.
std::filesystem::path HomeFolder();

// $XDG_CONFIG_HOME, else ~/.config; empty when that needs a home folder and there is none.
std::filesystem::path XdgConfigHome();
// $XDG_CONFIG_DIRS in order of preference, else /etc/xdg.
std::vector<std::filesystem::path> XdgConfigDirs();
// $XDG_DATA_HOME, else ~/.local/share; empty when that needs a home folder and there is none.
std::filesystem::path XdgDataHome();
// $XDG_CACHE_HOME, else ~/.cache; empty when that needs a home folder and there is none.
std::filesystem::path XdgCacheHome();
// $XDG_DATA_DIRS in order of preference, else /usr/local/share and /usr/share.
std::vector<std::filesystem::path> XdgDataDirs();
