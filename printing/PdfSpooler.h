// The built-in PDF printer: always there, writes each job as a PDF file into a folder, named
// after the job title and never overwriting a file; or, when told, into one given file.
#pragma once

#include <memory>
#include <string>

#include "printing/PrintService.h"

inline constexpr char kPdfPrinterName[] = "Quillmoor PDF";

// The absolute folder a PdfFolder setting means: a leading "~", "~name", "$HOME" or "${HOME}" is
// the home folder, a relative folder lies in the home folder, and "" is ~/PDF.
std::string ExpandPdfFolder(const std::string& setting);

// Removes the temporary files that jobs killed while writing left in `folder`.
void RemoveStaleTemporaries(const std::string& folder);

class TPdfSpooler : public TPrintService {
 public:
  // Jobs go to `folder` (a PdfFolder setting, see ExpandPdfFolder), created when missing at the
  // first job. What killed jobs left there is removed.
  explicit TPdfSpooler(std::string folder = {});

  const std::string& Folder() const { return FolderPath; }
  // Every job from now on replaces the file `path` instead of going into the folder; "-" is
  // standard output, which LastOutput does not name.
  void WriteJobsTo(std::string path) { OutputFile = std::move(path); }
  // The PDF file of the last finished job; "" before the first.
  std::string LastOutput() const { return *Last; }

  std::vector<TQueue> Queues() override;
  std::string DefaultQueue() override { return kPdfPrinterName; }
  std::vector<std::string> Ports() override { return {FolderPath}; }
  TQueueDriver Driver(const std::string& queue) override;
  bool Exists(const std::string& queue) override { return queue == kPdfPrinterName; }
  // A3, A4, A5, B4, B5, Letter and Legal with A4 as the default, in both orientations.
  TPrinterCaps Caps(const std::string& queue) override;
  std::unique_ptr<TPrintDevice> CreateDevice(const std::string& queue,
                                             const TPageSetup& setup) override;

 private:
  std::string FolderPath;
  std::string OutputFile;
  std::shared_ptr<std::string> Last;
};
