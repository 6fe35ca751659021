#include "textinput/longFileName.h"

#include "platform/FileSearch.h"

std::string GetLongFileName(const std::string& path) {
  const auto found = FindFirstFile(path);
  if (!found) return path;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return *found;
  // The folder part keeps its own separators ("/" for the root, "a//" stays "a//"), so the
  // one before the name is the one that ends it.
  return path.substr(0, slash + 1) + *found;
}
