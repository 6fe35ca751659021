// Detection plus conversion to Shift_JIS of 50 MB of EUC-JP and of JIS text, against iconv
// converting the same bytes to CP932.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>

#include <string>

#include "textinput/jconvert.h"

namespace {

constexpr size_t kTextSize = 50 << 20;

// Ordinary Japanese prose with kanji, kana, full-width and ASCII characters.
constexpr const char* kTable =
    "本日は晴天なり。東京都千代田区の天気は晴れ、最高気温は二十三度の予報です。\n"
    "プリンターの用紙サイズをＡ４横に設定してから、印刷ボタンを押してください。\n"
    "Two logical pages per sheet: 行番号とヘッダーを付けて印刷します。\n"
    "漢字・ひらがな・カタカナ・英数字（ABC 123）が混在した文章の変換速度を測ります。\n"
    "第３章　日本語の文字コードには、JIS、EUC-JP、シフトJISの三種類が広く使われています。\n"
    "\n";

// `text` converted with iconv in one call into a buffer of `capacity` bytes; empty on failure.
// To CP932 the output is never longer than EUC-JP or JIS input, as with ConvertCode.
std::string Iconv(const char* to, const char* from, const std::string& text, size_t capacity) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(capacity, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* next = out.data();
  size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &next, &outLeft) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &next, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return {};
  out.resize(next - out.data());
  return out;
}

// The table in `encoding`, repeated to about 50 MB.
const std::string& Text(const char* encoding) {
  static std::string euc, jis;
  std::string& text = std::string(encoding) == "EUC-JP" ? euc : jis;
  if (text.empty()) {
    const std::string table = Iconv(encoding, "UTF-8", kTable, 4096);
    text.reserve(kTextSize + table.size());
    while (text.size() < kTextSize) text += table;
  }
  return text;
}

void Ours(benchmark::State& state, const char* encoding) {
  const std::string& text = Text(encoding);
  if (ConvertCode(text, jcSjis) != Iconv("CP932", encoding, text, text.size())) {
    state.SkipWithError("result differs from iconv's");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::string input = text;  // ConvertCode takes its input over
    state.ResumeTiming();
    benchmark::DoNotOptimize(ConvertCode(std::move(input), jcSjis));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void WithIconv(benchmark::State& state, const char* encoding) {
  const std::string& text = Text(encoding);
  for (auto _ : state) benchmark::DoNotOptimize(Iconv("CP932", encoding, text, text.size()));
  state.SetBytesProcessed(state.iterations() * text.size());
}

BENCHMARK_CAPTURE(Ours, EucJp, "EUC-JP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WithIconv, EucJp, "EUC-JP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, Jis, "ISO-2022-JP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WithIconv, Jis, "ISO-2022-JP")->Unit(benchmark::kMillisecond);

}  // namespace

// Both sides allocate a fresh 50 MB output each time. Without this, glibc maps and unmaps it every
// time and the first-touch page faults, slow on virtual machines, swamp the conversion itself.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
