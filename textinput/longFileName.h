// The name under which the file system stores the last component of a path.
#pragma once

#include <string>

// `path` with its last component replaced by the stored name of the entry it names (its stored
// letter case on a case-insensitive mount; for a component with * or ?, the first entry that
// matches). The folder part stays as given. Never fails: when nothing is found, `path` comes back
// unchanged.
std::string GetLongFileName(const std::string& path);
