/*
 * Presents a folder as a printer: the spooler lists a single device, describes its papers, and
 * CreateDC makes a print device whose jobs become PDF files in that folder. For each job the
 * output claims an unused file name, and either keeps the file or removes it. The spooler and its
 * outputs share one string, Last, which receives the path of each delivered file.
 */
#include "platform/PdfSpooler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/PdfPrintDevice.h"
#include "platform/SysUtils.h"

namespace {

constexpr int kPdfResolution = 600;
// Room left in a 255-byte file name for " (9999).pdf".
constexpr std::size_t kMaxBaseName = 255 - 11;
constexpr int kMaxSameName = 9999;

const TPrinterCaps& PdfCaps() {
  static const TPrinterCaps caps = [] {
    QList<QPageSize> sizes;
    // The order matters: DefaultPaper below counts from 0 in this list, so a paper put before A4
    // would change the default.
    for (int number : {DMPAPER_A3, DMPAPER_A4, DMPAPER_A5, DMPAPER_B4, DMPAPER_B5, DMPAPER_LETTER,
                       DMPAPER_LEGAL})
      sizes.append(QPageSize(QPageSize::id(number)));
    TPrinterCaps result;
    result.Papers = NumberPapers(sizes);
    result.DefaultPaper = 1;  // A4
    result.BothOrientations = true;
    return result;
  }();
  return caps;
}

// For the calls that report an unknown device by raising; OpenPrinter returns null instead, and
// DocumentProperties and DeviceCapabilities return -1.
void CheckDevice(const std::string& device) {
  if (device != kPdfPrinterName) throw EPrinter("Printer \"" + device + "\" is not available");
}

// The file name for a job title: no path separators or control characters, no leading dot (a
// title must not hide the file or name a folder), at most kMaxBaseName bytes of whole characters.
std::string BaseName(const std::string& title) {
  std::string name;
  for (std::size_t i = 0; i < title.size() && name.size() < kMaxBaseName;) {
    const auto c = static_cast<unsigned char>(title[i]);
    // The lead byte gives the length of a UTF-8 character: E3 starts one of three bytes.
    std::size_t length = 1;
    if (c >= 0xF0)
      length = 4;
    else if (c >= 0xE0)
      length = 3;
    else if (c >= 0xC0)
      length = 2;
    // A character that does not fit whole ends the name: after 243 bytes a three-byte one would
    // make 246, over the limit of 244.
    if (name.size() + length > kMaxBaseName) break;
    // For example, ".a/b" becomes "_a_b"; a dot further on stays.
    if (c < 0x20 || c == 0x7F || c == '/' || (c == '.' && name.empty()))
      name += '_';
    else
      name.append(title, i, length);
    i += length;
  }
  // Every character adds at least one byte, so only an empty title gets here with an empty name.
  return name.empty() ? "untitled" : name;
}

// Holds nothing: having one only shows that OpenPrinter knew the device.
class TPdfHandle : public TPrinterHandle {};

// Claims a file name in the folder for each job and keeps what was written there.
class TPdfFolderOutput : public TPdfOutput {
 public:
  TPdfFolderOutput(std::string folder, std::shared_ptr<std::string> last)
      : Folder(std::move(folder)), Last(std::move(last)) {}

  int Open(const std::string& title) override {
    std::error_code error;
    std::filesystem::create_directories(Folder, error);
    if (error)
      throw EPrinter("The PDF folder " + Folder + " cannot be created: " + error.message());
    const std::string base = Folder + "/" + BaseName(title);
    // Tries "Report.pdf", then "Report (2).pdf" and so on up to 9999. Opening is itself the test,
    // so two jobs with the same title cannot get the same file.
    for (int n = 1; n <= kMaxSameName; ++n) {
      const std::string path = base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".pdf";
      // O_EXCL claims the name: an existing file (or link) is never written over.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        Path = path;
        return fd;
      }
      // Only a taken name is worth another number; other errors end the search at once.
      if (errno != EEXIST)
        throw EPrinter("The PDF file cannot be written in " + Folder + ": " + std::strerror(errno));
    }
    throw EPrinter("The PDF folder " + Folder + " already holds too many files named " +
                   BaseName(title));
  }

  // The file already lies under its final name, so delivery only publishes the path.
  void Deliver(const std::string&) override { *Last = std::exchange(Path, {}); }

  // Removes the name while the caller's descriptor is still open; the caller closes it afterwards.
  void Discard() noexcept override { ::unlink(std::exchange(Path, {}).c_str()); }

 private:
  std::string Folder;
  // Shared ownership lets an output outlive the spooler and still store its path.
  std::shared_ptr<std::string> Last;
  std::string Path;  // of the open job
};

// With HOME unset or empty, the folder is "./PDF", relative to the current directory.
std::string DefaultFolder() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/PDF";
}

}  // namespace

TPdfSpooler::TPdfSpooler(std::string folder)
    : FolderPath(folder.empty() ? DefaultFolder() : std::move(folder)),
      Last(std::make_shared<std::string>()) {}

std::vector<TPrinterInfo> TPdfSpooler::EnumPrinters() {
  return {{kPdfPrinterName, 0}};
}

void TPdfSpooler::GetDriverAndPort(const std::string& device, std::string& driver,
                                   std::string& port) {
  CheckDevice(device);
  driver = kPdfPrinterName;
  port = FolderPath;
}

THGlobal TPdfSpooler::DefaultDevMode(const std::string& device) {
  CheckDevice(device);
  return MakeDevMode(PdfCaps());
}

std::unique_ptr<TPrinterHandle> TPdfSpooler::OpenPrinter(const std::string& device) {
  if (device != kPdfPrinterName) return nullptr;
  return std::make_unique<TPdfHandle>();
}

int TPdfSpooler::DocumentProperties(TPrinterHandle&, const std::string& device,
                                    unsigned char* devMode) {
  if (device != kPdfPrinterName) return -1;
  return MergeDevMode(PdfCaps(), devMode);
}

int TPdfSpooler::DeviceCapabilities(const std::string& device, const std::string&, int capability,
                                    void* output, const unsigned char*) {
  if (device != kPdfPrinterName) return -1;
  return PaperCapabilities(PdfCaps(), capability, output);
}

std::unique_ptr<TPrintDevice> TPdfSpooler::CreateDC(const std::string& device,
                                                    const THGlobal& devMode) {
  CheckDevice(device);
  // No margins: the printable area is the whole sheet.
  const QPageLayout layout(SelectedPaper(PdfCaps(), devMode)->Size, SelectedOrientation(devMode),
                           QMarginsF());
  // Each device gets an output of its own, so the Path of one open job does not disturb another's;
  // only Last is common.
  return std::make_unique<TPdfPrintDevice>(layout, kPdfResolution,
                                           std::make_unique<TPdfFolderOutput>(FolderPath, Last));
}
