#include "frontend/openbrowser3.h"

#include <filesystem>

#include "platform/ShellApi.h"
#include "platform/SysUtils.h"

std::string DefaultBrowser;

namespace {

bool IsExistingFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

void InitializeOpenBrowser3() {
  DefaultBrowser = GetAssociatedExe("");
}

void FinalizeOpenBrowser3() {
  DefaultBrowser.clear();
}

std::string GetAssociatedExe(const std::string& fileName) {
  // No file of its own: the question is which program opens web pages.
  return IsExistingFile(fileName) ? FindExecutable(fileName) : FindWebBrowser();
}

void OpenURL(const std::string& address) {
  if (!IsExistingFile(DefaultBrowser))
    throw Exception("Das angegebene Browserprogramm exitiert nicht!");
  // Like a browser that does not answer, one that cannot be started shows nothing.
  StartProgram(DefaultBrowser, {address});
}
