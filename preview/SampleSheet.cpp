#include "preview/SampleSheet.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "engine/RequestSheets.h"
#include "platform/Encoding.h"
#include "preview/SheetPreview.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"

namespace {

// The sample: a page that shows every kind of line, then a table that fills more of it, and after
// a form feed a second page.
constexpr char kSampleHead[] =
    "Quillmoor 印刷の見本\n"
    "\n"
    "この文章は、いまの設定で一枚の用紙にどう印刷されるかを見るための見本です。"
    "ページの幅に収まらない長い行は、右端で折り返して次の行に続きます。"
    "The quick brown fox jumps over the lazy dog. 0123456789 "
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz.\n"
    "\n"
    "\n"
    "\n"
    "タブは\t決まった数の\t空白の位置まで\t進みます。\n"
    "\n"
    "int main(void)\n"
    "{\n"
    "\tprintf(\"Hello, world.\\n\");\n"
    "\treturn 0;\n"
    "}\n"
    "\n"
    "\n"
    "空白行を飛ばす設定では、上の空白行は印刷されません。行番号を付けると、"
    "番号の幅だけ一行に入る文字が減ります。\n"
    "\n"
    "番号\t品名\t数量\t単価\t備考\n";
constexpr const char* kSampleItems[] = {"りんご", "みかん", "ぶどう", "もも", "なし", "かき"};
constexpr char kSampleTail[] =
    "\f"
    "改ページ文字のあとは、改ページする設定なら次のページから始まります。\n"
    "ここからが二ページ目です。The second page begins after the form feed.\n";
constexpr int kSampleRows = 30;

// The options of the sample: the current ones, with every page in range.
void TakeSampleOptions(TPrintOptions& options) {
  options.Assign(PrintOptions());
  options.SetPageMin(TPrintOptions::kPageMinMin);
  options.SetPageMax(TPrintOptions::kPageMaxMax);
}

// Lines on a full logical page and characters on a full line: one line of zeros, long enough to
// fill a page, laid out as any text is, and the text pieces of its first page counted.
void CountPageCapacity(const TPrintOptions& options, const TRequestSetting& setting,
                       const TSheetGeometry& geometry, TOptionsPreview& preview) {
  const int zeroWidth = std::max(1, setting.TextWidth(setting.Font, "0"));
  const int lineHeight = std::max(1, std::abs(setting.Font.Height()));
  // No line holds more zeros, and no page more lines, than these.
  const std::size_t perLine = geometry.TextAreaWidth / zeroWidth + 1;
  const std::size_t perPage = geometry.TextAreaHeight / lineHeight + 2;
  TRequestSheets probe(options, setting, {{SampleTitle(), std::string(perLine * perPage, '0')}});
  const TSheetOps* sheet = probe.Sheet(0);
  int pages = 0;
  for (const TDrawOp& op : *sheet) {
    if (op.Kind == TDrawKind::Page && ++pages > 1) break;
    if (op.Kind == TDrawKind::Text && preview.LinesPerPage++ == 0)
      preview.CharactersPerLine = static_cast<int>(op.Text.size());
  }
}

}  // namespace

const std::string& SampleText() {
  static const std::string text = [] {
    std::string utf8 = kSampleHead;
    for (int row = 1; row <= kSampleRows; ++row) {
      const std::string number = std::to_string(row);
      utf8 += number + "\t" + kSampleItems[row % std::size(kSampleItems)] + "\t" +
              std::to_string(row * 3 % 17 + 1) + "\t" + std::to_string(row * 40 + 80) + "\tItem " +
              number + (row % 4 == 0 ? " 入荷待ち" : "") + "\n";
    }
    return Utf8ToSjis(utf8 + kSampleTail);
  }();
  return text;
}

const std::string& SampleTitle() {
  static const std::string title = Utf8ToSjis("見本.txt");
  return title;
}

TOptionsPreview PreviewSampleSheet(QSize room) {
  TOptionsPreview preview;
  try {
    TPrintOptions options;
    TakeSampleOptions(options);
    const TRequestSetting setting = PrinterRequestSetting(true);
    TRequestSheets sample(options, setting, {{SampleTitle(), SampleText()}});
    preview.Sheets = sample.SheetCount();
    preview.Pages = sample.PagesLaidOut();
    const TSheetGeometry& geometry = sample.Geometry();
    CountPageCapacity(options, setting, geometry, preview);
    const double scale = std::min(static_cast<double>(room.width()) / geometry.SheetWidth,
                                  static_cast<double>(room.height()) / geometry.SheetHeight);
    preview.Sheet = PaintSheet(*sample.Sheet(0), geometry, sample.Font(), scale);
  } catch (const EPrintLayoutError& e) {
    preview.Message = e.what();
  } catch (const EKwPrinterNoPrinter&) {
    preview.Message = "プリンターがないため、見本を表示できません";
  } catch (const std::exception& e) {
    preview.Message = std::string("見本を表示できません: ") + e.what();
  }
  return preview;
}
