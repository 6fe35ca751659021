// Measuring text on the real drawing surface: the engine measures every piece of every line, so
// TextWidth's throughput bounds how fast a large file is laid out.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "platform/Encoding.h"
#include "platform/QtCanvas.h"

namespace {

// About 1 MB of Shift_JIS lines of mixed Japanese and ASCII text, 80 bytes or less each.
std::vector<std::string> SampleLines() {
  const std::string line =
      Utf8ToSjis("日本語のテキストと ASCII text, 1234567890 ｶﾀｶﾅ も混ざる行。");
  return std::vector<std::string>(1'000'000 / line.size(), line);
}

void TextWidthPerLine(benchmark::State& state) {
  TQtCanvasDevice device;
  TFont font;
  font.Size = 7;
  font.PixelsPerInch = 600;
  const std::vector<std::string> lines = SampleLines();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      benchmark::DoNotOptimize(device.TextWidth(font, line));
      bytes += static_cast<std::int64_t>(line.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(TextWidthPerLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InstallFontSubstitutes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
