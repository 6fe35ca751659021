// Layout throughput of the print engine: a 20 MB source-like text laid out on pages that are all
// before the page range, so that everything is measured and cut and nothing is drawn; the layout
// alone, and the engine on the printer object.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <random>
#include <string>

#include "engine/PageLayout.h"
#include "engine/SheetGeometry.h"
#include "engine/UPrint.h"
#include "platform/QtCanvas.h"
#include "printer/KwPrinters.h"
#include "settings/PrintOptions.h"
#include "tests/support/FakeSpooler.h"

namespace {

// Lines averaging 60 bytes with their line breaks: tab indents, code, some Shift_JIS comments, one
// line in twenty between 200 and 300 bytes.
std::string SourceLikeText(std::size_t bytes) {
  static const char* const kWords[] = {"if",
                                       "(",
                                       ")",
                                       "{",
                                       "}",
                                       "return",
                                       "int",
                                       "count",
                                       "=",
                                       "+",
                                       "->",
                                       "std::",
                                       "string",
                                       "value",
                                       ";",
                                       "for",
                                       "while",
                                       "0x7F",
                                       "buffer",
                                       "[i]",
                                       "// ",
                                       "\"text\"",
                                       "&&",
                                       "size()",
                                       "\x93\xFA\x96\x7B\x8C\xEA",  // Japanese in Shift_JIS
                                       "\x83\x65\x83\x4C\x83\x58\x83\x67"};
  std::mt19937 random(42);
  std::uniform_int_distribution<int> shortLine(0, 92), longLine(200, 300), indent(0, 3),
      word(0, std::size(kWords) - 1), twentieth(0, 19);
  std::string text;
  text.reserve(bytes + 400);
  while (text.size() < bytes) {
    const std::size_t length = twentieth(random) == 0 ? longLine(random) : shortLine(random);
    const std::size_t start = text.size();
    text.append(indent(random), '\t');
    while (text.size() - start < length) {
      text += kWords[word(random)];
      text += ' ';
    }
    text += "\r\n";
  }
  return text;
}

const std::string& Text() {
  static const std::string kText = SourceLikeText(20 * 1000 * 1000);
  return kText;
}

// Counts what a layout would draw.
class TCountingSink : public TDrawSink {
 public:
  long Drawn = 0;
  void Draw(const TDrawOp&) override { ++Drawn; }
};

// The sheet is tall enough that the whole text fits before page 999, the start of the range, so
// nothing is drawn.
void NothingPrinted(TPrintOptions& options, benchmark::State& state) {
  options.SetPageMin(999);
  options.SetPageMax(999);
  options.PrintLineNumber = state.range(0) != 0;
}
constexpr int kSheetWidth = 7000;
constexpr int kSheetHeight = 30000;

// The layout alone, on plain values, measuring with `device` in the print font at 600 dpi.
void Layout(benchmark::State& state, TCanvasDevice& device) {
  TPrintOptions options;
  NothingPrinted(options, state);
  TFont font;
  font.Size = options.FontSize;
  font.Name = options.FontName;
  font.Pitch = options.FontPitch;
  font.PixelsPerInch = 600;
  const TTextWidthFunction measure = [&device](const TFont& f, std::string_view sjis) {
    return device.TextWidth(f, sjis);
  };
  TPageLayout layout(options, measure);
  TCountingSink sink;
  for (auto _ : state) {
    layout.SheetGeometry = ComputeGeometry(kSheetWidth, kSheetHeight, font, options, measure);
    layout.Lines.SetFont(font);
    layout.BeginRequest(1);
    layout.BeginJob();
    layout.BeginDocument("bench.cpp", "", Text(), sink);
    while (layout.LayOutPage(sink)) {
    }
  }
  if (layout.PageState.PageNumber >= 999 || sink.Drawn != 0)
    state.SkipWithError("pages were drawn");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
  state.counters["pages"] = layout.PageState.PageNumber;
}

void LayoutOnRecordingCanvas(benchmark::State& state) {
  TRecordingDevice device;
  Layout(state, device);
}

// The real drawing surface's measuring, in the print font (IPAMincho for "ＭＳ 明朝").
void LayoutOnRealCanvas(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "engine_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(argc, argv);
  InstallFontSubstitutes();
  TQtCanvasDevice surface;
  Layout(state, surface);
}

// The whole engine as a print request runs it: the printer object on the fake spooler's
// recording canvas, with the message pump before every piece.
void PrintDocumentOnFakePrinter(benchmark::State& state) {
  TFakeSpoolerGuard fake;
  TFakePrinter printer;
  printer.Name = "Bench";
  printer.Orientation = DMORIENT_LANDSCAPE;
  printer.Width = kSheetHeight;  // the landscape height
  fake->Printers = {printer};
  fake->Default = "Bench";
  InitializeKwPrinters();
  PrintOptions().Reset();
  NothingPrinted(PrintOptions(), state);

  TPrintEngine engine;
  for (auto _ : state) {
    engine.BeginRequest(1);
    engine.BeginJob("bench");
    engine.PrintDocument("bench.cpp", Text());
    KwPrinter->Abort();
    engine.EndRequest();
  }
  if (engine.PageState().PageNumber >= 999 || !fake->Recorder.Of(TCallKind::TextOut).empty())
    state.SkipWithError("pages were drawn");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
  state.counters["pages"] = engine.PageState().PageNumber;
  FinalizeKwPrinters();
  PrintOptions().Reset();
}

}  // namespace

BENCHMARK(LayoutOnRealCanvas)
    ->ArgName("numbers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

BENCHMARK(LayoutOnRecordingCanvas)
    ->ArgName("numbers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

BENCHMARK(PrintDocumentOnFakePrinter)
    ->ArgName("numbers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

BENCHMARK_MAIN();
