#include "jobs/PrintJobs.h"

#include "engine/UPrint.h"
#include "jobs/SourceFile.h"
#include "platform/Encoding.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "settings/UConfig.h"

namespace {

constexpr int kPortrait = 0;
constexpr int kLandscape = 1;

std::function<void()>& OnJobHandedOver() {
  static std::function<void()> handler;
  return handler;
}

// Drops the job an error left open. The error that ended the request is the one to report, so a
// failure of the printer object here goes unreported.
void AbortOpenJob() noexcept {
  try {
    KwPrinter->Abort();
  } catch (const std::exception&) {
  }
}

// Runs one request on the engine: `documentCount` documents, the jobs `body` opens and closes.
// A second request while one runs raises "印刷中" and touches nothing of the running one.
template <typename TBody>
int RunRequest(int documentCount, TBody body) {
  TPrintEngine& engine = PrintEngine();
  engine.BeginRequest(documentCount);
  try {
    body();
  } catch (...) {
    AbortOpenJob();
    engine.EndRequest();
    throw;
  }
  engine.EndRequest();
  return engine.PageState.SheetCount;
}

// Ends the job; the sheet that EndDoc finishes counts as one more. A job without a printed page
// (no file of a packed request loaded, or the page range begins after the document's end) would
// only give a blank sheet: it is dropped and counts nothing.
void EndJobCounted() {
  TPageState& state = PrintEngine().PageState;
  if (!state.JobHasPage) {
    KwPrinter->Abort();
    return;
  }
  ++state.SheetCount;
  EndJob();
}

// A job or document title for a path: its file-name part, as Shift_JIS.
std::string TitleOf(const std::string& path) {
  return Utf8ToSjis(ExtractFileNamePart(path));
}

}  // namespace

void BeginJob(const std::string& title) {
  TKwPrinter& printer = *KwPrinter;
  const TPrintOptions& options = PrintOptions();
  // A printer that cannot turn the paper keeps its own orientation.
  if (printer.GetSupportedSettings() & kOrientationSettable) {
    printer.SetOrientation(options.poLandscape ? kLandscape : kPortrait);
    printer.ApplySettings();
  }
  printer.BeginDoc(title);
  // After BeginDoc, so that the point size is converted at the printer's resolution.
  TCanvas& canvas = printer.Canvas();
  canvas.Font.Size = options.FontSize;
  canvas.Font.Name = options.FontName;
  canvas.Font.Pitch = options.FontPitch;

  TPrintEngine& engine = PrintEngine();
  engine.ComputeGeometry();
  engine.CheckGeometry();
  TPageState& state = engine.PageState;
  state.LineNumber = 0;
  state.PageNumber = 0;
  state.FirstPageOfJob = true;
  state.JobHasPage = false;
  state.OnRightHalf = false;
}

void EndJob() {
  KwPrinter->EndDoc();
  if (OnJobHandedOver()) OnJobHandedOver()();
}

int PrintFiles(const std::vector<std::string>& paths, bool OneJobPerFile,
               std::vector<std::string>* notPrinted) {
  return RunRequest(static_cast<int>(paths.size()), [&] {
    TPrintEngine& engine = PrintEngine();
    std::string text;
    const auto load = [&](const std::string& path) {
      if (LoadSourceFile(path, text)) return true;
      if (notPrinted) notPrinted->push_back(path);
      return false;
    };
    if (OneJobPerFile) {
      for (const std::string& path : paths) {
        if (!load(path)) continue;
        const std::string title = TitleOf(path);
        BeginJob(title);
        engine.PrintDocument(title, text);
        EndJobCounted();
      }
    } else {
      // The files load while the job is open; when none does, the job is dropped unprinted.
      BeginJob("vexmo");
      for (const std::string& path : paths)
        if (load(path)) engine.PrintDocument(TitleOf(path), text);
      EndJobCounted();
    }
  });
}

int PrintText(const std::string& title, const std::string& text) {
  return RunRequest(1, [&] {
    BeginJob(title);
    PrintEngine().PrintDocument(title, text);
    EndJobCounted();
  });
}

void SetOnJobHandedOver(std::function<void()> handler) {
  OnJobHandedOver() = std::move(handler);
}
