#include "engine/RequestSheets.h"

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
      Layout(*Options, Setting.TextWidth) {
  Layout.SheetGeometry = ComputeGeometry(Setting.SheetWidth, Setting.SheetHeight, Setting.Font,
                                         *Options, Setting.TextWidth);
  CheckGeometry(Layout.SheetGeometry, Setting.Font);
  Layout.Lines.SetFont(Setting.Font);
  Layout.BeginRequest(static_cast<int>(Documents.size()));
}

void TRequestSheets::TCollector::Draw(const TDrawOp& op) {
  if (op.Kind == TDrawKind::NewSheet) {
    Owner.FinishSheet();
    return;
  }
  if (op.Kind == TDrawKind::Page) ++Owner.Pages;
  Owner.Open.push_back(op);
}

const TSheetOps* TRequestSheets::Sheet(int index) {
  if (index < 0) return nullptr;
  while (index >= SheetsLaidOut())
    if (!LayOutSheet()) return nullptr;
  return &Sheets[index];
}

int TRequestSheets::SheetCount() {
  while (LayOutSheet()) {
  }
  return SheetsLaidOut();
}

bool TRequestSheets::LayOutSheet() {
  const std::size_t before = Sheets.size();
  while (!Done && Sheets.size() == before) {
    if (InDocument) {
      if (Layout.Running()) {
        if (Layout.LayOutPiece(Collector)) Layout.AdvancePage(Collector);
        continue;
      }
      InDocument = false;
    }
    if (Next == Documents.size()) {
      EndJob();
      Done = true;
      break;
    }
    // Each job begins on a sheet of its own; a packed request is one job.
    if (Setting.OneJobPerFile && Next > 0) EndJob();
    if (Setting.OneJobPerFile || Next == 0) Layout.BeginJob();
    TRequestDocument& document = Documents[Next++];
    Layout.BeginDocument(document.Title, Setting.DateTimeText, document.Text, Collector);
    // The line formation holds its own copy of the text from here on.
    std::string().swap(document.Text);
    InDocument = true;
  }
  return Sheets.size() > before;
}

void TRequestSheets::FinishSheet() {
  Sheets.push_back(std::move(Open));
  Open.clear();
}

void TRequestSheets::EndJob() {
  // A job without a printed page gives no sheet, as the printer drops it.
  if (Layout.PageState.JobHasPage) FinishSheet();
}
