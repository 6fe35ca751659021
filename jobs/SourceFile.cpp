#include "jobs/SourceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "platform/SysUtils.h"
#include "textinput/longFileName.h"
#include "textinput/readFileAll.h"

namespace {

// The current folder, or "" when it cannot be told (it was removed).
std::string CurrentFolder() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// A file to read: a regular file, also through a link. Folders, and special files whose reading
// would wait for a writer (a pipe) or never end (a device), are not.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `path` as an absolute path: one that starts with '/' as it is, any other behind the current
// folder and one '/' (none more behind the root).
std::string AbsoluteSourcePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  const std::string folder = CurrentFolder();
  // Without a current folder the path stays relative; looking it up then fails as it should.
  if (folder.empty()) return path;
  return folder.back() == '/' ? folder + path : folder + "/" + path;
}

std::optional<std::string> StandardInputTitle;
bool NonTextUnasked = false;
bool StandardInputLoadedTwice = false;
// What the first of two loads of standard input delivered, for the second one.
struct TKeptInput {
  bool Printed;
  std::string Text;
};
std::optional<TKeptInput> KeptInput;

// Whether non-text content named `name` is to be printed.
bool PrintNonText(const std::string& name) {
  if (NonTextUnasked) return true;
  return MessageDlg(name + "\r\n" + "はバイナリファイルの可能性が有ります\r\n印刷しますか？",
                    TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

// Standard input, read to its end, as LoadSourceFile delivers a file.
bool ReadStandardInput(std::string& text) {
  std::string bytes;
  try {
    // A file redirected to standard input is read in one piece from where it stands.
    struct stat st;
    const std::size_t size = ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)
                                 ? static_cast<std::size_t>(std::max<off_t>(
                                       st.st_size - ::lseek(STDIN_FILENO, 0, SEEK_CUR), 0))
                                 : 0;
    if (!ReadOpenFile(STDIN_FILENO, size, bytes)) {
      MessageDlg("標準入力を読めません: " + std::string(std::strerror(errno)), TMsgDlgType::mtError,
                 mbOK);
      return false;
    }
    text = DecodeFileText(std::move(bytes), 1);
  } catch (const std::bad_alloc&) {
    MessageDlg("メモリーを確保できません", TMsgDlgType::mtError, mbOK);
    return false;
  }
  return LooksLikeText(text) || PrintNonText(*StandardInputTitle);
}

bool LoadStandardInput(std::string& text) {
  if (KeptInput) {
    text = std::move(KeptInput->Text);
    const bool printed = KeptInput->Printed;
    KeptInput.reset();
    return printed;
  }
  const bool printed = ReadStandardInput(text);
  if (StandardInputLoadedTwice) KeptInput = TKeptInput{printed, text};
  return printed;
}

}  // namespace

void SetStandardInputTitle(std::optional<std::string> title) {
  StandardInputTitle = std::move(title);
}

std::string SourceTitle(const std::string& path) {
  if (StandardInputTitle && path == "-") return *StandardInputTitle;
  return ExtractFileNamePart(path);
}

void SetStandardInputLoadedTwice(bool twice) {
  StandardInputLoadedTwice = twice;
  KeptInput.reset();
}

void SetNonTextPrintsUnasked(bool unasked) {
  NonTextUnasked = unasked;
}

bool LoadSourceFile(const std::string& path, std::string& text) {
  if (StandardInputTitle && path == "-") return LoadStandardInput(text);
  const std::string fullPath = GetLongFileName(AbsoluteSourcePath(path));
  if (!FileExists(fullPath)) {
    MessageDlg(fullPath + " は存在しません", TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  try {
    ReadFileAll(fullPath, 1, text);
    return true;
  } catch (const EOutOfMemory&) {
    return false;  // the reader has shown its dialog
  } catch (const EInOutError&) {
    return false;  // the reader has shown its dialog where one is due
  } catch (const ENotTextFileError&) {
    // The reader has delivered the whole text all the same.
    return PrintNonText(fullPath);
  }
}
