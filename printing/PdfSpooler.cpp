#include "printing/PdfSpooler.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/FileDescriptor.h"
#include "platform/SysUtils.h"
#include "platform/XdgFolders.h"
#include "printing/PdfPrintDevice.h"

namespace {

constexpr int kPdfResolution = 600;
// Room left in a 255-byte file name for " (9999).pdf".
constexpr std::size_t kMaxBaseName = 255 - 11;
constexpr int kMaxSameName = 9999;

const TPrinterCaps& PdfCaps() {
  static const TPrinterCaps caps = [] {
    QList<QPageSize> sizes;
    // By their paper numbers: A3, A4, A5, B4, B5 (the JIS sizes), Letter, Legal.
    for (int number : {8, 9, 11, 12, 13, 1, 5}) sizes.append(QPageSize(QPageSize::id(number)));
    TPrinterCaps result;
    result.Papers = NumberPapers(sizes);
    result.DefaultPaper = 1;  // A4
    result.BothOrientations = true;
    return result;
  }();
  return caps;
}

void CheckDevice(const std::string& device) {
  if (device != kPdfPrinterName) throw EPrinter("プリンター「" + device + "」はありません");
}

// The file name for a job title: no path separators or control characters, no leading dot (a
// title must not hide the file or name a folder), at most kMaxBaseName bytes of whole characters.
std::string BaseName(const std::string& title) {
  std::string name;
  for (std::size_t i = 0; i < title.size() && name.size() < kMaxBaseName;) {
    const auto c = static_cast<unsigned char>(title[i]);
    std::size_t length = 1;
    if (c >= 0xF0)
      length = 4;
    else if (c >= 0xE0)
      length = 3;
    else if (c >= 0xC0)
      length = 2;
    if (name.size() + length > kMaxBaseName) break;
    if (c < 0x20 || c == 0x7F || c == '/' || (c == '.' && name.empty()))
      name += '_';
    else
      name.append(title, i, length);
    i += length;
  }
  return name.empty() ? "untitled" : name;
}

// A job is written to a hidden temporary file in the folder, locked while it is written, and gets
// its name only when it is complete: a reader never sees half a PDF under a job's name, and
// nothing in the folder is opened by name for writing, so a link put there is never followed.
constexpr char kTemporaryPrefix[] = ".quillmoor-";
constexpr char kTemporarySuffix[] = ".part";

bool IsTemporaryName(const std::string& name) {
  return name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

// Gives the file `from` of the folder `dir` the name `to` unless that name is taken (EEXIST).
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a new link is as exclusive.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return -1;
  ::unlinkat(dir, from.c_str(), 0);
  return 0;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class TPdfFolderOutput : public TPdfOutput {
 public:
  TPdfFolderOutput(std::string folder, std::shared_ptr<std::string> last)
      : Folder(std::move(folder)), Last(std::move(last)) {}

  int Open(const std::string& title) override {
    std::error_code error;
    std::filesystem::create_directories(Folder, error);
    if (error)
      throw EPrinter("PDFの保存先フォルダー " + Folder + " を作成できません: " + error.message());
    Dir.Reset(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!Dir) Fail("を開けません");
    Base = BaseName(title);
    for (;;) {
      std::string path = Folder + "/" + kTemporaryPrefix + "XXXXXX" + kTemporarySuffix;
      TFileDescriptor fd(::mkostemps(path.data(), sizeof kTemporarySuffix - 1, O_CLOEXEC));
      if (!fd) Fail("に書き込めません");
      // Waits for a clean-up that found the file before the lock (it then removed it).
      struct stat status;
      if (::flock(fd.Get(), LOCK_EX) == 0 && ::fstat(fd.Get(), &status) == 0 &&
          status.st_nlink > 0) {
        ::fchmod(fd.Get(), 0666 & ~CurrentUmask());
        Temporary = path.substr(Folder.size() + 1);
        return fd.Release();
      }
    }
  }

  void Deliver(int fd, const std::string&) override {
    if (::fsync(fd) != 0) Fail("に書き込めません");
    for (int n = 1; n <= kMaxSameName; ++n) {
      const std::string name = Base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".pdf";
      if (RenameNoReplace(Dir.Get(), Temporary, name) == 0) {
        Temporary.clear();
        ::fsync(Dir.Get());
        *Last = Folder + "/" + name;
        return;
      }
      if (errno != EEXIST) {
        const int error = errno;
        Drop();
        errno = error;
        Fail("に書き込めません");
      }
    }
    Drop();
    throw EPrinter("PDFの保存先フォルダー " + Folder + " には " + Base +
                   " という名前のファイルが多すぎます");
  }

  void Discard(int) noexcept override { Drop(); }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw EPrinter("PDFの保存先フォルダー " + Folder + " " + what + ": " + std::strerror(errno));
  }

  void Drop() noexcept {
    if (!Temporary.empty()) ::unlinkat(Dir.Get(), std::exchange(Temporary, {}).c_str(), 0);
  }

  std::string Folder;
  std::shared_ptr<std::string> Last;
  TFileDescriptor Dir;
  std::string Base;
  std::string Temporary;  // the job's file in the folder until it has its name
};

// Writes `fd` from its start to `out`; false with errno set when that fails.
bool CopyFile(int fd, int out) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = ::write(out, buffer + done, n - done);
      if (written < 0 && errno != EINTR) return false;
      if (written > 0) done += written;
    }
  }
}

// A job written to one given file, or to standard output for "-". The job goes into a nameless
// temporary file first, so that an aborted job leaves the target as it was; a complete one then
// replaces a regular file in one rename, and is written into anything else (a device, a pipe).
class TPdfFileOutput : public TPdfOutput {
 public:
  TPdfFileOutput(std::string target, std::shared_ptr<std::string> last)
      : Target(std::move(target)), Last(std::move(last)) {}

  int Open(const std::string&) override {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmoor-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) Fail(path);
    ::unlink(path.c_str());
    return fd;
  }

  void Deliver(int fd, const std::string&) override {
    if (Target == "-") {
      if (!CopyFile(fd, STDOUT_FILENO)) Fail("標準出力");
      return;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(Target, error);
    if (fs::is_symlink(fs::symlink_status(path, error))) path = fs::canonical(path, error);
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      TFileDescriptor out(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
      if (!out || !CopyFile(fd, out.Get()) || !out.Close()) Fail(path.string());
    } else {
      std::string temporary = path.string() + ".XXXXXX";
      TFileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
      if (!out) Fail(path.string());
      const bool written =
          CopyFile(fd, out.Get()) && ::fchmod(out.Get(), 0666 & ~CurrentUmask()) == 0 &&
          ::fsync(out.Get()) == 0 && out.Close() && ::rename(temporary.c_str(), path.c_str()) == 0;
      const int copyError = errno;
      out.Reset();
      if (!written) {
        ::unlink(temporary.c_str());
        errno = copyError;
        Fail(path.string());
      }
    }
    *Last = path.string();
  }

  void Discard(int) noexcept override {}

 private:
  [[noreturn]] static void Fail(const std::string& where) {
    throw EPrinter("PDF を " + where + " に書き込めません: " + std::strerror(errno));
  }

  std::string Target;
  std::shared_ptr<std::string> Last;
};

// The home folder, "/" for a user without one.
std::string HomeOrRoot() {
  const std::filesystem::path home = HomeFolder();
  return home.empty() ? "/" : home.string();
}

}  // namespace

std::string ExpandPdfFolder(const std::string& setting) {
  namespace fs = std::filesystem;
  std::string folder = setting;
  const auto replacePrefix = [&folder](std::size_t length, const std::string& by) {
    folder = by + folder.substr(length);
  };
  const auto endsPrefix = [&folder](std::size_t length) {
    return folder.size() == length || folder[length] == '/';
  };
  if (folder.starts_with("~") && endsPrefix(1)) {
    replacePrefix(1, HomeOrRoot());
  } else if (folder.starts_with("~")) {
    // ~name: that user's home folder, when there is such a user.
    const std::size_t slash = folder.find('/');
    const std::string name = folder.substr(1, slash == std::string::npos ? slash : slash - 1);
    if (const passwd* user = getpwnam(name.c_str()); user && user->pw_dir)
      replacePrefix(name.size() + 1, user->pw_dir);
  } else if (folder.starts_with("$HOME") && endsPrefix(5)) {
    replacePrefix(5, HomeOrRoot());
  } else if (folder.starts_with("${HOME}") && endsPrefix(7)) {
    replacePrefix(7, HomeOrRoot());
  }
  fs::path path = folder.empty() ? fs::path("PDF") : fs::path(folder);
  if (path.is_relative()) path = fs::path(HomeOrRoot()) / path;
  path = path.lexically_normal();
  std::string result = path.string();
  while (result.size() > 1 && result.ends_with('/')) result.pop_back();
  return result;
}

TPdfSpooler::TPdfSpooler(std::string folder)
    : FolderPath(ExpandPdfFolder(folder)), Last(std::make_shared<std::string>()) {
  RemoveStaleTemporaries(FolderPath);
}

void RemoveStaleTemporaries(const std::string& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename();
    if (!IsTemporaryName(name)) continue;
    const TFileDescriptor fd(
        ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    // A job in progress holds the lock; a file nobody holds was left by a job that was killed.
    struct stat status;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.Get(), &status) == 0 &&
        S_ISREG(status.st_mode))
      ::unlink(it->path().c_str());
  }
}

std::vector<TQueue> TPdfSpooler::Queues() {
  return {{kPdfPrinterName, false}};
}

TQueueDriver TPdfSpooler::Driver(const std::string& queue) {
  CheckDevice(queue);
  return {kPdfPrinterName, FolderPath};
}

TPrinterCaps TPdfSpooler::Caps(const std::string& queue) {
  CheckDevice(queue);
  return PdfCaps();
}

std::unique_ptr<TPrintDevice> TPdfSpooler::CreateDevice(const std::string& queue,
                                                        const TPageSetup& setup) {
  CheckDevice(queue);
  // No margins: the printable area is the whole sheet.
  const QPageLayout layout(setup.Paper.isValid() ? setup.Paper : PdfCaps().Default()->Size,
                           setup.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF());
  std::unique_ptr<TPdfOutput> output;
  if (OutputFile.empty())
    output = std::make_unique<TPdfFolderOutput>(FolderPath, Last);
  else
    output = std::make_unique<TPdfFileOutput>(OutputFile, Last);
  return std::make_unique<TPdfPrintDevice>(layout, kPdfResolution, std::move(output));
}
