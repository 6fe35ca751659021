// The fonts a headless print remembers for the next one: a print that finds its memory holding
// reads none of fontconfig's configuration files and writes exactly the PDF it writes without
// the memory; whatever the memory does not cover (another font, a character its font lacks, a
// changed font setup, a damaged memory) falls back to the whole configuration.
#include <gmock/gmock.h>

#include <ctime>
#include <functional>
#include <regex>

#include "tests/frontend/VexmoRun.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// fontconfig, asked to, tells on standard output of every file of rules it reads.
constexpr const char* kConfigRead = "Loading config file";

std::string WithoutCreationDate(const fs::path& pdf) {
  return std::regex_replace(ReadFileBytes(pdf), std::regex(R"(/CreationDate\(D:\d+Z\))"), "");
}

struct TFontMemoryCase {
  const char* Name;
  std::vector<std::string> Remember;  // options of the one-line print that leaves the memory
  std::vector<std::string> Print;     // options and file of the print measured against it
  bool Remembered;                    // whether that print opens the remembered fonts alone
  std::function<void(const fs::path& home, const fs::path& memory)> Between = nullptr;
};

void PrintTo(const TFontMemoryCase& c, std::ostream* out) {
  *out << c.Name;
}

class VexmoFontMemoryTest : public VexmoTest,
                            public ::testing::WithParamInterface<TFontMemoryCase> {
 protected:
  void SetUp() override {
    VexmoTest::SetUp();
    File("one.txt", "int main() { return 0; }\n");
    File("ja.txt", "日本語のテキスト\tタブ\nｶﾀｶﾅ と ASCII\n");
  }
  fs::path Memory() const { return Scratch.Path() / "cache" / "quillmoor" / "print-fonts"; }

  TRunResult Print(std::vector<std::string> options, const std::string& pdf) {
    options.insert(options.begin(), {"-o", pdf});
    return Vexmo(options);
  }
};

// The header shows the time to the minute: a case whose prints straddle the turn of a minute is
// printed once more, with a home and a cache folder of its own.
TEST_P(VexmoFontMemoryTest, APrintFromMemoryIsThePrintWithout) {
  const TFontMemoryCase& c = GetParam();
  for (int attempt = 1;; ++attempt) {
    const fs::path home = Scratch.Path() / ("home" + std::to_string(attempt)),
                   cache = Scratch.Path() / ("cache" + std::to_string(attempt)),
                   memory = cache / "quillmoor" / "print-fonts";
    fs::create_directories(home);
    Environment["HOME"] = home.string();
    Environment["XDG_CACHE_HOME"] = cache.string();
    Environment.erase("FC_DEBUG");
    const std::time_t minute = std::time(nullptr) / 60;

    ASSERT_EQ(Print(c.Print, "without.pdf").Status, 0);
    fs::remove(memory);
    std::vector<std::string> remember = c.Remember;
    remember.push_back("one.txt");
    ASSERT_EQ(Print(remember, "first.pdf").Status, 0);
    if (c.Between) c.Between(home, memory);
    Environment["FC_DEBUG"] = "1024";
    const TRunResult run = Print(c.Print, "with.pdf");
    ASSERT_EQ(run.Status, 0) << run.Err;

    const std::string with = WithoutCreationDate(Files / "with.pdf"),
                      without = WithoutCreationDate(Files / "without.pdf");
    if (with != without && std::time(nullptr) / 60 != minute && attempt < 3) continue;
    EXPECT_EQ(run.Out.find(kConfigRead) == std::string::npos, c.Remembered) << run.Out;
    EXPECT_EQ(with, without);
    return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VexmoFontMemoryTest,
    ::testing::Values(TFontMemoryCase{"DefaultFont", {}, {"one.txt"}, true},
                      TFontMemoryCase{"JapaneseWithBoldHeaderFrameAndLineNumbers",
                                      {},
                                      {"-n", "--header", "--frame", "ja.txt"},
                                      true},
                      TFontMemoryCase{"FaceOfAFontCollection",
                                      {"-f", "Noto Sans CJK JP"},
                                      {"-f", "Noto Sans CJK JP", "--header", "ja.txt"},
                                      true},
                      TFontMemoryCase{
                          "FontNotRemembered", {}, {"-f", "DejaVu Sans Mono", "one.txt"}, false},
                      TFontMemoryCase{"CharactersTheRememberedFontLacks",
                                      {"-f", "DejaVu Sans Mono"},
                                      {"-f", "DejaVu Sans Mono", "--header", "ja.txt"},
                                      false},
                      TFontMemoryCase{"FamilyFoundByTheConfigurationsRules",
                                      {"-f", "Monospace"},
                                      {"-f", "Monospace", "one.txt"},
                                      false},
                      TFontMemoryCase{"FontFolderMadeSince",
                                      {},
                                      {"one.txt"},
                                      false,
                                      [](const fs::path& home, const fs::path&) {
                                        fs::create_directories(home / ".fonts");
                                      }},
                      TFontMemoryCase{"DamagedMemory",
                                      {},
                                      {"one.txt"},
                                      false,
                                      [](const fs::path&, const fs::path& memory) {
                                        WriteFileBytes(memory, "vexmo print fonts 1\nrequest\n");
                                      }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Fallback glyphs are found once the whole configuration is read: the Japanese text of a font
// without Japanese glyphs is printed, not left blank.
TEST_F(VexmoFontMemoryTest, FallbackGlyphsAfterTheMemoryArePrinted) {
  ASSERT_EQ(Print({"-f", "DejaVu Sans Mono", "one.txt"}, "first.pdf").Status, 0);
  ASSERT_EQ(Print({"-f", "DejaVu Sans Mono", "ja.txt"}, "with.pdf").Status, 0);
  EXPECT_THAT(PdfText(Files / "with.pdf"), HasSubstr("日本語のテキスト"));
}

// A print that only found its font through the configuration's rules leaves no memory.
TEST_F(VexmoFontMemoryTest, AFamilyNotInstalledIsNotRemembered) {
  ASSERT_EQ(Print({"-f", "No Such Family", "one.txt"}, "first.pdf").Status, 0);
  EXPECT_FALSE(fs::exists(Memory()));
}

}  // namespace
