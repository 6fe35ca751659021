#include "jobs/PrintJobs.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/UPrint.h"
#include "jobs/PrintProgress.h"
#include "jobs/SourceFile.h"
#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "platform/Forms.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"

namespace {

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

TPrintProgressHandler& ProgressHandler() {
  static TPrintProgressHandler handler;
  return handler;
}

bool CancelRequested = false;

// What the running request tells its progress handler, and the sheets it has handed over.
struct TRequestProgress {
  TPrintProgress Now;
  int SheetsHandedOver = 0;

  void Tell(TProgressStage stage) {
    Now.Stage = stage;
    if (ProgressHandler()) ProgressHandler()(Now);
  }
  // Sheets begun: those finished so far and the one the open job is printing on.
  void TakeSheets(const TPageState& state) {
    Now.Sheets = state.SheetCount + (KwPrinter->Printing() && state.JobHasPage ? 1 : 0);
  }
};

TRequestProgress* Request = nullptr;

// Stops the request when a cancellation or an end signal has come.
void CheckCancelled() {
  if (CancelRequested || Application().EndSignal()) throw EAbort();
}

// Runs one request on the engine: `documentCount` documents, the jobs `body` opens and closes.
// A second request while one runs raises "印刷中" and touches nothing of the running one. A
// cancelled request raises EPrintCancelled once its open job is aborted.
template <typename TBody>
int RunRequest(int documentCount, TBody body) {
  TPrintEngine& engine = PrintEngine();
  engine.BeginRequest(documentCount);
  TRequestProgress progress;
  progress.Now.FileCount = documentCount;
  Request = &progress;
  CancelRequested = false;
  engine.OnPageBoundary = [&progress, &engine] {
    progress.Now.Page = engine.PageState().PageNumber;
    progress.Now.BytesDone = engine.TextDone();
    progress.Now.BytesTotal = engine.TextSize();
    progress.TakeSheets(engine.PageState());
    progress.Tell(TProgressStage::Page);
    CheckCancelled();
  };
  // Whatever way the request ends, the progress is told and the engine is free again.
  const auto end = [&](bool cancelled, int sheets) {
    engine.OnPageBoundary = nullptr;
    engine.EndRequest();
    Request = nullptr;
    CancelRequested = false;
    progress.Now.Sheets = sheets;
    progress.Now.Cancelled = cancelled;
    progress.Tell(TProgressStage::RequestEnded);
  };
  try {
    progress.Tell(TProgressStage::RequestStarted);
    body();
  } catch (const EAbort&) {
    AbortOpenJob();
    end(true, progress.SheetsHandedOver);
    throw EPrintCancelled(progress.SheetsHandedOver);
  } catch (...) {
    AbortOpenJob();
    end(false, progress.SheetsHandedOver);
    throw;
  }
  end(false, engine.PageState().SheetCount);
  return engine.PageState().SheetCount;
}

// Prints one document of the open job as the request's `index`-th, telling its progress.
void PrintDocumentTold(int index, const std::string& title, std::string text) {
  TPrintEngine& engine = PrintEngine();
  TPrintProgress& now = Request->Now;
  now.FileIndex = index;
  now.FileName = SjisToUtf8(title);
  now.Page = 0;
  now.BytesDone = 0;
  engine.PrintDocument(title, std::move(text));
  now.BytesDone = now.BytesTotal = engine.TextSize();
  now.Page = engine.PageState().PageNumber;
  Request->TakeSheets(engine.PageState());
  Request->Tell(TProgressStage::DocumentDone);
}

// Ends the job; the sheet that EndDoc finishes counts as one more. A job without a printed page
// (no file of a packed request loaded, or the page range begins after the document's end) would
// only give a blank sheet: it is dropped and counts nothing.
// False when the job had no page to hand over.
bool EndJobCounted() {
  // A job cancelled at its last page is aborted, not handed over.
  CheckCancelled();
  TPageState& state = PrintEngine().PageState();
  if (!state.JobHasPage) {
    KwPrinter->Abort();
    return false;
  }
  ++state.SheetCount;
  EndJob();
  Request->SheetsHandedOver = state.SheetCount;
  return true;
}

// A document printed with nothing in the page range: the user is told, or the request would end
// as if it had printed.
void ReportNothingInRange(const std::string& title) {
  const TPrintOptions& options = PrintOptions();
  const int first = std::min(options.PageMin(), options.PageMax());
  const int last = std::max(options.PageMin(), options.PageMax());
  MessageDlg(SjisToUtf8(title) + ": ページ範囲 " + std::to_string(first) + "-" +
                 std::to_string(last) + " にあたるページがありません（" +
                 std::to_string(PrintEngine().PageState().PageNumber) + " ページ）",
             TMsgDlgType::mtWarning, mbOK);
}

// A job or document title for a path: its file-name part, as Shift_JIS.
std::string TitleOf(const std::string& path) {
  return Utf8ToSjis(SourceTitle(path));
}

// Memory that ran out while a document was laid out: the reader's message, and the file counts
// as not printed.
void ReportOutOfMemory(const std::string& path, std::vector<std::string>* notPrinted) {
  MessageDlg("メモリーを確保できません", TMsgDlgType::mtError, mbOK);
  if (notPrinted) notPrinted->push_back(path);
}

}  // namespace

void EndJob() {
  KwPrinter->EndDoc();
  if (OnJobHandedOver()) OnJobHandedOver()();
}

int PrintFiles(const std::vector<std::string>& paths, bool OneJobPerFile,
               std::vector<std::string>* notPrinted) {
  return RunRequest(static_cast<int>(paths.size()), [&] {
    std::string text;
    const auto load = [&](const std::string& path) {
      CheckCancelled();
      if (LoadSourceFile(path, text)) return true;
      if (notPrinted) notPrinted->push_back(path);
      return false;
    };
    // A document that runs out of memory is dropped (its own job with it, where it has one), and
    // the request goes on with the next file.
    if (OneJobPerFile) {
      int index = 0;
      for (const std::string& path : paths) {
        ++index;
        if (!load(path)) continue;
        const std::string title = TitleOf(path);
        PrintEngine().BeginJob(title);
        try {
          PrintDocumentTold(index, title, std::move(text));
        } catch (const std::bad_alloc&) {
          AbortOpenJob();
          ReportOutOfMemory(path, notPrinted);
          continue;
        }
        if (!EndJobCounted()) {
          ReportNothingInRange(title);
          if (notPrinted) notPrinted->push_back(path);
        }
      }
    } else {
      // The files load while the job is open; when none does, the job is dropped unprinted.
      PrintEngine().BeginJob("vexmo");
      int index = 0;
      std::vector<std::string> printed;
      for (const std::string& path : paths) {
        ++index;
        if (!load(path)) continue;
        try {
          PrintDocumentTold(index, TitleOf(path), std::move(text));
          printed.push_back(path);
        } catch (const std::bad_alloc&) {
          ReportOutOfMemory(path, notPrinted);
        }
      }
      // Only a document of a single-document request can have no page: the range missed it.
      if (!EndJobCounted() && !printed.empty()) {
        ReportNothingInRange(TitleOf(printed.front()));
        if (notPrinted) notPrinted->push_back(printed.front());
      }
    }
  });
}

int PrintText(const std::string& title, const std::string& text) {
  return RunRequest(1, [&] {
    PrintEngine().BeginJob(title);
    PrintDocumentTold(1, title, text);
    if (!EndJobCounted()) ReportNothingInRange(title);
  });
}

std::function<void()> SetOnJobHandedOver(std::function<void()> handler) {
  return std::exchange(OnJobHandedOver(), std::move(handler));
}

TPrintProgressHandler SetPrintProgressHandler(TPrintProgressHandler handler) {
  return std::exchange(ProgressHandler(), std::move(handler));
}

void CancelPrinting() {
  if (Request) CancelRequested = true;
}

bool PrintCancelRequested() {
  return CancelRequested;
}
