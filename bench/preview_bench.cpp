// The preview window on a big file: CPU time to its first sheet, to the end of its sheet count, and
// of paging forward, back and jumping; the memory it holds meanwhile. Figures for the issue, on
// Qt's offscreen platform and the built-in PDF printer.
//   preview_bench FILE [SHEETS_PAGED]
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/QtCanvas.h"
#include "preview/PreviewForm.h"
#include "preview/SheetPreview.h"
#include "printer/KwPrinters.h"
#include "printer/Printers.h"
#include "printer/QueueSpooler.h"
#include "printer/Spooler.h"
#include "printing/SystemSpooler.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Resident memory now and at its peak, in MB.
long ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}
long PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Prints one figure: CPU seconds since `start`, and memory.
void Report(const char* what, double start) {
  std::printf("%-34s %8.3f s CPU   RSS %5ld MB   peak %5ld MB\n", what, CpuSeconds() - start,
              ResidentMb(), PeakMb());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: preview_bench FILE [SHEETS_PAGED]\n");
    return 2;
  }
  const int paged = argc > 2 ? std::atoi(argv[2]) : 200;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("preview-bench-" + std::to_string(getpid()));
  SetSpooler(SpoolerOver(CreateSystemSpooler(folder.string())));
  InstallFontSubstitutes();
  InitializeKwPrinters();
  KwPrinter->SetIndex(-1);
  Report("start", CpuSeconds());

  double start = CpuSeconds();
  std::vector<TRequestDocument> documents = LoadRequestDocuments({argv[1]});
  Report("file loaded", start);
  start = CpuSeconds();
  TPreviewForm form(LayOutOnPrinter(std::move(documents), true), {});
  form.show();
  QCoreApplication::processEvents();
  Report("first sheet shown", start);

  // The window counts the sheets between messages, as it does for a user.
  start = CpuSeconds();
  while (form.SheetText().endsWith('+')) QCoreApplication::processEvents();
  const int sheets = form.SheetText().section('/', 1).trimmed().toInt();
  Report(("sheets counted: " + std::to_string(sheets)).c_str(), start);

  start = CpuSeconds();
  for (int i = 0; i < paged && form.CurrentSheet() + 1 < sheets; ++i) form.NextSheet();
  Report(("paged forward " + std::to_string(paged)).c_str(), start);
  start = CpuSeconds();
  for (int i = 0; i < paged && form.CurrentSheet() > 0; ++i) form.PreviousSheet();
  Report(("paged back " + std::to_string(paged)).c_str(), start);
  start = CpuSeconds();
  form.ShowSheet(sheets - 1);
  Report("jumped to the last sheet", start);
  start = CpuSeconds();
  for (int i = 0; i < paged; ++i) form.PreviousSheet();
  Report(("paged back " + std::to_string(paged) + " from there").c_str(), start);
  start = CpuSeconds();
  form.ShowSheet(sheets / 2);
  Report("jumped to the middle", start);
  start = CpuSeconds();
  form.ShowSheet(0);
  Report("jumped to the first sheet", start);

  std::filesystem::remove_all(folder);
  return 0;
}
