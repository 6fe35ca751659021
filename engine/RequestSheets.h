// A print request laid out into sheets of draw operations, sheet by sheet as they are asked for,
// for surfaces that show sheets rather than print them (a preview). The layout is the printer's:
// the same geometry, line formation and paging, on the printer's page size and font metrics, with
// a snapshot of the options taken when the request is made.
#pragma once

#include <cstddef>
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
  // Raises EPrintLayoutError when the font or the margin leaves no room for text.
  TRequestSheets(const TPrintOptions& options, TRequestSetting setting,
                 std::vector<TRequestDocument> documents);
  TRequestSheets(const TRequestSheets&) = delete;
  TRequestSheets& operator=(const TRequestSheets&) = delete;

  const TSheetGeometry& Geometry() const { return Layout.SheetGeometry; }
  const TFont& Font() const { return Setting.Font; }

  // Sheet `index` (from 0), laid out as far as it needs; null when the request has fewer sheets.
  const TSheetOps* Sheet(int index);
  // Sheets laid out so far, and whether that is all of them.
  int SheetsLaidOut() const { return static_cast<int>(Sheets.size()); }
  bool Complete() const { return Done; }
  // Lays out the rest and returns the number of sheets.
  int SheetCount();
  // The logical pages printed so far, from the first document on.
  int PagesLaidOut() const { return Pages; }

 private:
  class TCollector : public TDrawSink {
   public:
    explicit TCollector(TRequestSheets& owner) : Owner(owner) {}
    void Draw(const TDrawOp& op) override;

   private:
    TRequestSheets& Owner;
  };

  // Lays out until one more sheet is finished or the request ends; false once it has ended.
  bool LayOutSheet();
  void FinishSheet();
  // Finishes the job's last sheet, when the job printed a page.
  void EndJob();

  std::unique_ptr<TPrintOptions> Options;
  TRequestSetting Setting;
  std::vector<TRequestDocument> Documents;
  TPageLayout Layout;
  TCollector Collector{*this};

  std::vector<TSheetOps> Sheets;
  TSheetOps Open;        // the sheet being laid out
  std::size_t Next = 0;  // the next document to begin
  bool InDocument = false;
  bool Done = false;
  int Pages = 0;
};
