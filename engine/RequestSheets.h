// A print request laid out into sheets of draw operations, sheet by sheet as they are asked for,
// for surfaces that show sheets rather than print them (a preview). The layout is the printer's:
// the same geometry, line formation and paging, on the printer's page size and font metrics, with
// a snapshot of the options taken when the request is made.
//
// Only a few laid-out sheets are kept, so that a long request costs little more memory than its
// text: for every sheet the layout keeps the point it began from, and a sheet no longer kept is
// laid out again from there when it is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/PageLayout.h"
#include "engine/SheetGeometry.h"
#include "platform/Graphics.h"
#include "settings/PrintOptions.h"

// One document of a request: its title and its text, both Shift_JIS.
struct TRequestDocument {
  std::string Title;
  std::string Text;
};

// What a request is laid out on and with.
struct TRequestSetting {
  int SheetWidth = 0;  // the printable area in device pixels
  int SheetHeight = 0;
  TFont Font;                    // the print font at the printer's resolution
  TTextWidthFunction TextWidth;  // the printer's measuring
  std::string DateTimeText;      // Shift_JIS, for the headers
  bool OneJobPerFile = true;     // each document a job of its own, beginning on a new sheet
};

// The draw operations of one sheet, without the new-sheet operations between sheets.
using TSheetOps = std::vector<TDrawOp>;

class TRequestSheets {
 public:
  // Laid-out sheets kept at most unless told otherwise: a sheet's operations take a few times the
  // memory of the text on it, laying it out again a fraction of a millisecond.
  static constexpr int kKeptSheets = 16;

  // Raises EPrintLayoutError when the font or the margin leaves no room for text.
  TRequestSheets(const TPrintOptions& options, TRequestSetting setting,
                 std::vector<TRequestDocument> documents);
  TRequestSheets(const TRequestSheets&) = delete;
  TRequestSheets& operator=(const TRequestSheets&) = delete;

  const TSheetGeometry& Geometry() const { return Layout.SheetGeometry; }
  const TFont& Font() const { return Setting.Font; }

  // Sheet `index` (from 0), laid out as far as it needs; null when the request has fewer sheets.
  // The sheets are valid until the next call that lays out (Sheet, LayOutNextSheet, SheetCount).
  const TSheetOps* Sheet(int index);
  // Lays out one more sheet, for the count, before any sheet asked for is given up for it; false
  // once every sheet is laid out.
  bool LayOutNextSheet();
  // Sheets laid out so far (not all of them kept), and whether that is all of them.
  int SheetsLaidOut() const { return SheetsDone; }
  bool Complete() const { return Done; }
  // Lays out the rest and returns the number of sheets.
  int SheetCount();
  // The logical pages printed so far, from the first document on.
  int PagesLaidOut() const { return Pages; }
  // How many laid-out sheets are kept at most (at least 1) besides the first, which always is.
  void SetKeptSheets(int count);
  int SheetsKept() const { return static_cast<int>(KeptSheets.size()); }

 private:
  class TCollector : public TDrawSink {
   public:
    explicit TCollector(TRequestSheets& owner) : Owner(owner) {}
    void Draw(const TDrawOp& op) override;

   private:
    TRequestSheets& Owner;
  };

  // The steps of the layout that may end a sheet: a page advance, and a document's or the
  // request's end with the next document's beginning. A piece of text never does.
  enum class TStep { PageAdvance, Documents };
  // The layout before a step that may end a sheet.
  struct TStepStart {
    TStep Step = TStep::Documents;
    TPageLayout::TMark Layout;
    std::size_t Next = 0;
    int Pages = 0;
  };
  // Where a sheet begins: inside the step that starts at `From`, after `Ends` sheet ends in it.
  struct TSheetStart {
    TStepStart From;
    int Ends = 0;
  };
  struct TKeptSheet {
    int Index;
    TSheetOps Ops;
    std::uint64_t LastAsked;  // 0 for a sheet laid out for the count only
  };

  // Lays out until the sheet being laid out is finished or the request ends; false once it has
  // ended.
  bool LayOutSheet();
  void Step();
  // Brings the layout back to the beginning of sheet `index`, whose start is known.
  void GoToSheet(int index);
  void BeginStep(TStep step);
  // A sheet ends: the one being laid out is finished, unless the step only passes over it.
  void SheetEnd();
  // Finishes the job's last sheet, when the job printed a page.
  void EndJob();
  // Puts the line formation on the text of document `index`.
  void UseDocumentText(std::size_t index);
  TKeptSheet* Kept(int index);
  void Keep(int index, TSheetOps ops);

  std::unique_ptr<TPrintOptions> Options;
  TRequestSetting Setting;
  std::vector<TRequestDocument> Documents;
  // With several documents their texts stay: a sheet laid out again may need another document's
  // text in the line formation than the one it holds.
  bool KeepTexts;
  TPageLayout Layout;
  TCollector Collector{*this};

  // The beginning of every sheet laid out, and of the one after them.
  std::vector<TSheetStart> Starts;
  int SheetsDone = 0;
  std::vector<TKeptSheet> KeptSheets;
  int MostKept = kKeptSheets;
  std::uint64_t AskCount = 0;
  bool Done = false;
  int Pages = 0;

  // The layout in progress: the sheet it lays out, with its operations so far.
  int Current = 0;
  TSheetOps Open;
  std::size_t Next = 0;  // the next document to begin
  bool InDocument = false;
  bool PageDue = false;              // a page is full: the next step advances
  bool AtEnd = false;                // the layout has reached the request's end
  int CurrentPages = 0;              // pages begun so far in the layout in progress
  std::size_t LinesText = SIZE_MAX;  // the document whose text the line formation holds
  TStepStart LastStepStart;
  int EndsInStep = 0;  // sheet ends since LastStepStart
  int EndsToPass = 0;  // sheet ends still to pass over on the way back to a sheet's beginning
};
