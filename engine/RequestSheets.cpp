#include "engine/RequestSheets.h"

#include <algorithm>
#include <utility>

namespace {

std::unique_ptr<TPrintOptions> Snapshot(const TPrintOptions& options) {
  auto copy = std::make_unique<TPrintOptions>();
  copy->Assign(options);
  return copy;
}

}  // namespace

TRequestSheets::TRequestSheets(const TPrintOptions& options, TRequestSetting setting,
                               std::vector<TRequestDocument> documents)
    : Options(Snapshot(options)),
      Setting(std::move(setting)),
      Documents(std::move(documents)),
      KeepTexts(Documents.size() > 1),
      Layout(*Options, Setting.TextWidth) {
  Layout.SheetGeometry = ComputeGeometry(Setting.SheetWidth, Setting.SheetHeight, Setting.Font,
                                         *Options, Setting.TextWidth);
  CheckGeometry(Layout.SheetGeometry, Setting.Font);
  Layout.Lines.SetFont(Setting.Font);
  Layout.BeginRequest(static_cast<int>(Documents.size()));
  // The first sheet begins with the first document.
  BeginStep(TStep::Documents);
  Starts.push_back({LastStepStart, 0});
}

void TRequestSheets::TCollector::Draw(const TDrawOp& op) {
  if (op.Kind == TDrawKind::NewSheet) {
    Owner.SheetEnd();
    return;
  }
  if (op.Kind == TDrawKind::Page) Owner.Pages = std::max(Owner.Pages, ++Owner.CurrentPages);
  if (Owner.EndsToPass == 0) Owner.Open.push_back(op);
}

const TSheetOps* TRequestSheets::Sheet(int index) {
  if (index < 0 || (Done && index >= SheetsDone)) return nullptr;
  if (TKeptSheet* kept = Kept(index)) {
    kept->LastAsked = ++AskCount;
    return &kept->Ops;
  }
  // Straight to its beginning when it is known, else on from the last sheet laid out.
  const int from = std::min(index, SheetsDone);
  if (Current != from) GoToSheet(from);
  while (Current <= index)
    if (!LayOutSheet()) return nullptr;
  TKeptSheet* laidOut = Kept(index);
  laidOut->LastAsked = ++AskCount;
  return &laidOut->Ops;
}

bool TRequestSheets::LayOutNextSheet() {
  if (Done) return false;
  if (Current != SheetsDone) GoToSheet(SheetsDone);
  return LayOutSheet();
}

int TRequestSheets::SheetCount() {
  while (LayOutNextSheet()) {
  }
  return SheetsDone;
}

void TRequestSheets::SetKeptSheets(int count) {
  MostKept = std::max(1, count);
}

bool TRequestSheets::LayOutSheet() {
  const int sheet = Current;
  while (!AtEnd && Current == sheet) Step();
  return Current > sheet;
}

void TRequestSheets::Step() {
  if (PageDue) {
    BeginStep(TStep::PageAdvance);
    PageDue = false;
    Layout.AdvancePage(Collector);
    return;
  }
  if (InDocument && Layout.Running()) {
    PageDue = Layout.LayOutPiece(Collector);
    return;
  }
  BeginStep(TStep::Documents);
  InDocument = false;
  if (Next == Documents.size()) {
    EndJob();
    AtEnd = Done = true;
    return;
  }
  // Each job begins on a sheet of its own; a packed request is one job.
  if (Setting.OneJobPerFile && Next > 0) EndJob();
  if (Setting.OneJobPerFile || Next == 0) Layout.BeginJob();
  TRequestDocument& document = Documents[Next];
  // A text that is not needed again goes to the line formation without a copy.
  if (KeepTexts)
    Layout.BeginDocument(document.Title, Setting.DateTimeText, document.Text, Collector);
  else
    Layout.BeginDocument(document.Title, Setting.DateTimeText, std::move(document.Text), Collector);
  LinesText = Next++;
  InDocument = true;
}

void TRequestSheets::GoToSheet(int index) {
  const TSheetStart& start = Starts[index];
  const TStepStart& from = start.From;
  const bool inDocument = from.Step == TStep::PageAdvance;
  Next = from.Next;
  if (inDocument) UseDocumentText(Next - 1);
  Layout.ReturnTo(from.Layout);
  InDocument = PageDue = inDocument;
  AtEnd = false;
  CurrentPages = from.Pages;
  Current = index;
  Open.clear();
  // The step that begins the sheet is taken again; what it lays out before the sheet is passed.
  EndsToPass = start.Ends;
}

void TRequestSheets::BeginStep(TStep step) {
  LastStepStart = {step, Layout.Mark(), Next, CurrentPages};
  EndsInStep = 0;
}

void TRequestSheets::SheetEnd() {
  ++EndsInStep;
  if (EndsToPass > 0) {
    --EndsToPass;
    return;
  }
  const int finished = Current++;
  if (finished == SheetsDone) {
    ++SheetsDone;
    Starts.push_back({LastStepStart, EndsInStep});
  }
  Keep(finished, std::move(Open));
  Open.clear();
}

void TRequestSheets::EndJob() {
  // A job without a printed page gives no sheet, as the printer drops it.
  if (Layout.PageState.JobHasPage) SheetEnd();
}

void TRequestSheets::UseDocumentText(std::size_t index) {
  if (LinesText == index) return;
  Layout.Lines.StartText(Documents[index].Text);
  LinesText = index;
}

TRequestSheets::TKeptSheet* TRequestSheets::Kept(int index) {
  const auto kept = std::find_if(KeptSheets.begin(), KeptSheets.end(),
                                 [index](const TKeptSheet& sheet) { return sheet.Index == index; });
  return kept == KeptSheets.end() ? nullptr : &*kept;
}

void TRequestSheets::Keep(int index, TSheetOps ops) {
  // The first sheet stays: its beginning is the first document's, whose text may be gone.
  const auto others = std::count_if(KeptSheets.begin(), KeptSheets.end(),
                                    [](const TKeptSheet& sheet) { return sheet.Index != 0; });
  if (index != 0 && others >= MostKept) {
    // The sheet asked for longest ago goes; one laid out only for the count before any.
    const auto oldest = std::min_element(KeptSheets.begin(), KeptSheets.end(),
                                         [](const TKeptSheet& a, const TKeptSheet& b) {
                                           return (a.Index == 0 ? UINT64_MAX : a.LastAsked) <
                                                  (b.Index == 0 ? UINT64_MAX : b.LastAsked);
                                         });
    KeptSheets.erase(oldest);
  }
  KeptSheets.push_back({index, std::move(ops), 0});
}
