#include "textinput/readFileAll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Encoding.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/RecordedDialogs.h"
#include "tests/support/ScopedOverride.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace std::string_literals;

// A temporary folder, and every message dialog recorded instead of shown.
class ReadFileAllTest : public testing::Test {
 protected:
  TScratchFolder Dir;
  std::vector<TShownDialog> Dialogs;
  TScopedOverride<SetMessageDlgHandler> Recording{RecordDialogs(Dialogs)};
};

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct TReadCase {
  const char* Name;
  std::string Bytes;
  std::uint8_t Convert;
  std::string Text;  // what the reader delivers
  bool IsText;       // false: ENotTextFileError
};

std::ostream& operator<<(std::ostream& os, const TReadCase& c) {
  return os << c.Name;
}

class ReadFileAllCaseTest : public ReadFileAllTest,
                            public testing::WithParamInterface<TReadCase> {};

TEST_P(ReadFileAllCaseTest, Delivers) {
  const TReadCase& c = GetParam();
  const std::string path = Dir.Write("file.txt", c.Bytes);
  std::string text = "previous";
  if (c.IsText) {
    ReadFileAll(path, c.Convert, text);
  } else {
    EXPECT_THROW(ReadFileAll(path, c.Convert, text), ENotTextFileError);
  }
  EXPECT_EQ(text, c.Text);
  EXPECT_TRUE(Dialogs.empty());
}

const std::string k200 = Repeat("0123456789", 20);
const std::string kJis = "\x1b$BF|K\\\x1b(B";  // 日本, 8 bytes with two ESC

// The text check: among the first min(200, length) bytes, at most length div 10 of 0x00-0x08 and
// 0x10-0x1F.
INSTANTIATE_TEST_SUITE_P(
    TextCheck, ReadFileAllCaseTest,
    testing::Values(
        TReadCase{"EmptyFile", "", 1, "", true},
        TReadCase{"UnderTenBytesOneControl", "abcdefgh\x10", 1, "abcdefgh\x10", false},
        TReadCase{"TenBytesOneControl", "abcdefghi\x10", 1, "abcdefghi\x10", true},
        TReadCase{"TwentyInFirst200", Repeat("\x01", 20) + k200.substr(20) + "tail", 1,
                  Repeat("\x01", 20) + k200.substr(20) + "tail", true},
        TReadCase{"TwentyOneInFirst200", Repeat("\x1f", 21) + k200.substr(21) + "tail", 1,
                  Repeat("\x1f", 21) + k200.substr(21) + "tail", false},
        TReadCase{"ControlsOnlyAfter200", k200 + Repeat("\x01", 100), 1, k200 + Repeat("\x01", 100),
                  true},
        TReadCase{"ZeroBytesBecomeBlanks", Repeat("\0"s, 300), 1, Repeat(" ", 300), true},
        TReadCase{"ZeroBytesUnconverted", "a\0b"s, 0, "a b", true},
        TReadCase{"LayoutBytesNotCounted", Repeat("\t\n\v\f\r\x0e\x0f", 5), 1,
                  Repeat("\t\n\v\f\r\x0e\x0f", 5), true},
        TReadCase{"UnrecognisedEscapeCounted", "ab\x1b(Jcdef", 1, "ab\x1b(Jcdef", false},
        // JIS escapes are gone after conversion; unconverted, they count.
        TReadCase{"JisConvertedBeforeCheck", kJis, 1, "\x93\xFA\x96\x7B", true},
        TReadCase{"JisUnconverted", kJis, 0, kJis, false},
        // 0x80 0x82 in double-byte mode converts to 0xF0 0x00; the text never holds 0x00.
        TReadCase{"ConversionMakesNoZeroByte", "\x1b$B\x80\x82", 1, "\xF0 ", true},
        TReadCase{"EucConverted", "\xC6\xFC\xCB\xDC\r\n", 1, "\x93\xFA\x96\x7B\r\n", true},
        TReadCase{"EucUnconverted", "\xC6\xFC\xCB\xDC\r\n", 0, "\xC6\xFC\xCB\xDC\r\n", true},
        // 80 three-byte characters become 160 bytes, so the control bytes that followed them at
        // byte 240 of the file fall inside the first 200 bytes of the text.
        TReadCase{"CheckSeesConvertedText", Repeat("あ", 80) + Repeat("\x10", 40), 1,
                  Repeat("\x82\xA0", 80) + Repeat("\x10", 40), false},
        TReadCase{"SameFileUnconvertedPasses", Repeat("あ", 80) + Repeat("\x10", 40), 0,
                  Repeat("あ", 80) + Repeat("\x10", 40), true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unicode files become Shift_JIS; Japanese encodings behave as without Unicode support.
INSTANTIATE_TEST_SUITE_P(
    Unicode, ReadFileAllCaseTest,
    testing::Values(
        TReadCase{"Utf8", "日本語 text\n", 1, "\x93\xFA\x96\x7B\x8C\xEA text\n", true},
        TReadCase{"Utf8WithBom",
                  "\xEF\xBB\xBF"
                  "日本\n",
                  1, "\x93\xFA\x96\x7B\n", true},
        TReadCase{"Utf8BomAsciiOnly",
                  "\xEF\xBB\xBF"
                  "abc",
                  1, "abc", true},
        TReadCase{"Utf8BomInvalidByte",
                  "\xEF\xBB\xBF"
                  "a\xFF"
                  "b",
                  1,
                  "a\x81\xAC"
                  "b",
                  true},
        TReadCase{"Utf8Unconverted", "日本", 0, "日本", true},
        TReadCase{"Utf8LackingInCp932", "a😀한〜b", 1,
                  "a\x81\xAC\x81\xAC\x81\x60"
                  "b",
                  true},
        TReadCase{"Utf8ZeroByte", "あ\0い"s, 1, "\x82\xA0 \x82\xA2", true},
        TReadCase{"Utf8HalfWidthKana", "ｱｲ", 1, "\xB1\xB2", true},
        TReadCase{"Utf16LeWithBom", "\xFF\xFE\xE5\x65\x2C\x67\x0A\x00"s, 1, "\x93\xFA\x96\x7B\n",
                  true},
        TReadCase{"Utf16BeWithBom", "\xFE\xFF\x65\xE5\x67\x2C\x00\x0A"s, 1, "\x93\xFA\x96\x7B\n",
                  true},
        TReadCase{"Utf16SurrogatePairLacking", "\xFF\xFE\x3D\xD8\x00\xDE\x41\x00"s, 1,
                  "\x81\xAC"
                  "A",
                  true},
        TReadCase{"Utf16ZeroCharacter", "\xFF\xFE\x41\x00\x00\x00\x42\x00"s, 1, "A B", true},
        TReadCase{"Utf16OddLength", "\xFF\xFE\x41\x00\x42"s, 1, "A\x81\xAC", true},
        TReadCase{"Utf16WithoutBomStaysBytes", "a\0b\0"s, 1, "a b ", true},
        TReadCase{"Utf16Unconverted", "\xFF\xFE\x41\x00"s, 0, "\xFF\xFE\x41 ", true},
        // Starts as valid UTF-8 (日本), then a Shift_JIS character: too little to be clearly UTF-8.
        TReadCase{"SjisValidUtf8InPart", "日本\x93\xFA", 1, "日本\x93\xFA", true},
        // Clearly UTF-8 despite a damaged byte: the byte becomes the geta mark, the lines stay.
        TReadCase{"Utf8WithAStrayLatin1Byte", "日本語のテキストです\xE9\n次の行\n", 1,
                  Utf8ToSjis("日本語のテキストです") + "\x81\xAC\n" + Utf8ToSjis("次の行\n"), true},
        TReadCase{"Utf8CutInItsLastCharacter", "一行目\r\n最後の行"s.substr(0, 22), 1,
                  Utf8ToSjis("一行目\r\n最後の") + "\x81\xAC", true},
        // Half-width katakana in Shift_JIS that happen to be valid UTF-8 ("ﾃｽﾄｱ" reads "ýı",
        // "ﾛｰﾙ覧" reads Arabic and a Vai letter) stay Shift_JIS.
        TReadCase{"SjisHalfWidthValidAsUtf8", "\xC3\xBD\xC4\xB1\n", 1, "\xC3\xBD\xC4\xB1\n", true},
        TReadCase{"SjisHalfWidthAndKanjiValidAsUtf8", "\xDB\xB0\xD9\x88\xEA\x97\x97\n", 1,
                  "\xDB\xB0\xD9\x88\xEA\x97\x97\n", true},
        TReadCase{"SjisText", "\x93\xFA\x96\x7B\x8C\xEA", 1, "\x93\xFA\x96\x7B\x8C\xEA", true},
        TReadCase{"AmbiguousEucStays", "\xA4\xA2\xA4\xA4", 1, "\xA4\xA2\xA4\xA4", true},
        TReadCase{"JisStillJis", "a" + kJis, 1, "a\x93\xFA\x96\x7B", true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Long runs of 7-bit text are passed over in words of eight bytes: what decoding has to see is
// seen at every place in a word and in the bytes after the last whole word.
INSTANTIATE_TEST_SUITE_P(
    AfterSevenBitRuns, ReadFileAllCaseTest,
    testing::Values(TReadCase{"JisAfterARun", Repeat("x", 40) + kJis, 1,
                              Repeat("x", 40) + "\x93\xFA\x96\x7B", true},
                    TReadCase{"JisAfterTheLastWord", Repeat("x", 16) + "\x1b$BF|", 1,
                              Repeat("x", 16) + "\x93\xFA", true},
                    TReadCase{"ZeroByteEndingAWord", Repeat("x", 15) + "\0y"s, 1,
                              Repeat("x", 15) + " y", true},
                    TReadCase{"ZeroByteAfterTheLastWord", Repeat("x", 17) + "\0"s, 1,
                              Repeat("x", 17) + " ", true},
                    TReadCase{"Utf8AfterARun", Repeat("a", 29) + "日本", 1,
                              Repeat("a", 29) + "\x93\xFA\x96\x7B", true},
                    TReadCase{"EucAfterARun", Repeat("a", 30) + "\xC6\xFC\xCB\xDC", 1,
                              Repeat("a", 30) + "\x93\xFA\x96\x7B", true},
                    TReadCase{"SevenBitOnly", Repeat("int x = 1;\r\n", 40), 1,
                              Repeat("int x = 1;\r\n", 40), true}),
    [](const auto& info) { return std::string(info.param.Name); });

// The UTF-8 judgement over texts of several census steps: a step ends only where every sequence
// has ended, and the judgement gives up early only once the rest cannot change it.
TEST(IsClearlyUtf8Test, AcrossCensusSteps) {
  const std::string upToStep = Repeat("a", kUtf8CensusStep - 2);
  struct TCase {
    const char* Name;
    std::string Text;
    bool Utf8;
  } cases[] = {
      // A sequence broken off just before a step's end is damage, not a cut-off end.
      {"BrokenSequenceAtStepEnd", upToStep + "\xE6\x97" + "b" + Repeat("日", 7), false},
      {"BrokenSequenceOutweighed", upToStep + "\xE6\x97" + "b" + Repeat("日", 8), true},
      // Three-byte characters across a step's end are not cut in two.
      {"CharactersAcrossStepEnd", upToStep + "a" + Repeat("日", 3), true},
      // Damage early on that the rest just outweighs, and the same one character short.
      {"DamageOutweighedLater",
       Repeat("\xFF", 100) + Repeat("a", kUtf8CensusStep) + Repeat("日", 800), true},
      {"DamageNotOutweighed",
       Repeat("\xFF", 100) + Repeat("a", kUtf8CensusStep) + Repeat("日", 799), false},
      {"SjisOfManySteps", Repeat("\x93\xFA\x96\x7B\x82\xA0\n", kUtf8CensusStep), false},
      {"Utf8OfManySteps", Repeat("日本語のテキスト\n", kUtf8CensusStep / 8), true},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsClearlyUtf8(c.Text), c.Utf8) << c.Name;
}

// UTF-8 files of several census steps come through whole, damaged or not, wherever the damage is.
TEST(DecodeFileTextTest, Utf8AcrossCensusSteps) {
  const std::string lines = Repeat("日本語のテキスト\n", kUtf8CensusStep / 20);
  const std::string cases[] = {
      lines + lines + lines,
      "\xE9" + lines + lines + lines,      // damaged in the first step
      lines + lines + "\xE6\x97" + lines,  // damaged in a later step
      lines + "\xFF" + lines + "\xFF" + lines,
  };
  for (const std::string& utf8 : cases)
    EXPECT_EQ(DecodeFileText(utf8, 1), Utf8ToSjis(utf8, kGetaMark)) << utf8.size();
}

// Reading an open file against the size it had when it was opened: a file that has shrunk since
// gives what it still holds, one that has grown gives no more than that size, and without a size
// everything comes, from a file or a pipe, in as many pieces as it takes.
TEST_F(ReadFileAllTest, ReadsAnOpenFileAgainstItsSizeAtTheOpen) {
  const std::string big = Repeat("0123456789abcdef", 20000);  // more than one piece
  struct TCase {
    const char* Name;
    std::string Content;
    std::size_t Size;
    std::string Expected;
  };
  const TCase cases[] = {
      {"AsLarge", "line\r\n", 6, "line\r\n"},        {"ShrunkSince", "line", 4000, "line"},
      {"GrownSince", "line\r\nmore", 6, "line\r\n"}, {"EmptyNow", "", 10, ""},
      {"NoSizeReadsToTheEnd", big, 0, big},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int fd = ::open(Dir.Write("open.txt", c.Content).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string bytes = "previous";
    EXPECT_TRUE(ReadOpenFile(fd, c.Size, bytes));
    EXPECT_EQ(bytes, c.Expected);
    ::close(fd);
  }

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(pipeEnds[0]);
    // In small writes, so that the reader meets the pipe empty before its end.
    for (std::size_t i = 0; i < big.size(); i += 1000)
      if (::write(pipeEnds[1], big.data() + i, std::min<std::size_t>(1000, big.size() - i)) < 0)
        ::_exit(1);
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string bytes;
  EXPECT_TRUE(ReadOpenFile(pipeEnds[0], 0, bytes));
  EXPECT_EQ(bytes, big);
  ::close(pipeEnds[0]);
  ::waitpid(writer, nullptr, 0);

  const int directory = ::open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  bytes = "previous";
  EXPECT_FALSE(ReadOpenFile(directory, 0, bytes));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(bytes, "");
  ::close(directory);
}

TEST_F(ReadFileAllTest, BinaryFileDeliversCompleteText) {
  const std::string bytes = Repeat("\x01\x02\x03\0"s, 20) + Repeat("x", 5000) + "\x7f\xff";
  const std::string expected = Repeat("\x01\x02\x03 ", 20) + Repeat("x", 5000) + "\x7f\xff";
  std::string text;
  ExpectThrowWithMessage<ENotTextFileError>(
      [&] { ReadFileAll(Dir.Write("data.bin", bytes), 1, text); }, "it is binary file");
  EXPECT_EQ(text, expected);
}

TEST_F(ReadFileAllTest, OpenFailuresShowDialogAndLeaveTextAlone) {
  Dir.Write("present.txt", "x");
  ::mkdir((Dir / "folder").c_str(), 0755);
  for (const std::string& path : {Dir / "missing.txt", Dir / "missing/present.txt", Dir / "folder",
                                  Dir / "present.txt/x", std::string()}) {
    SCOPED_TRACE(path);
    Dialogs.clear();
    std::string text = "untouched";
    EXPECT_THROW(ReadFileAll(path, 1, text), EInOutError);
    EXPECT_EQ(text, "untouched");
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Text, "ファイルをオープンできません\r\n" + path);
    EXPECT_EQ(Dialogs[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Dialogs[0].Buttons, mbOK);
  }
}

// Another process holds the file open for writing, with an exclusive lock.
TEST_F(ReadFileAllTest, ReadsFileHeldOpenByAnotherProcess) {
  const std::string path = Dir.Write("held.txt", "held open\r\n");
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    const char signal = held ? '1' : '0';
    (void)!::write(ready[1], &signal, 1);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  EXPECT_EQ(signal, '1');
  std::string text;
  ReadFileAll(path, 1, text);
  EXPECT_EQ(text, "held open\r\n");
  ::close(release[1]);
  ::close(ready[0]);
  ::waitpid(child, nullptr, 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// A child with a small address-space limit reads a file larger than the limit.
TEST_F(ReadFileAllTest, OutOfMemoryShowsDialog) {
  const std::string path = Dir / "huge.txt";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 2LL << 30), 0);  // sparse: takes no disk space
  ::close(fd);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1LL << 30, 1LL << 30};
    ::setrlimit(RLIMIT_AS, &limit);
    std::string text;
    int result = 1;
    try {
      ReadFileAll(path, 1, text);
    } catch (const EOutOfMemory&) {
      result = Dialogs.size() == 1 && Dialogs[0].Text == "メモリーを確保できません" &&
                       Dialogs[0].Type == TMsgDlgType::mtError
                   ? 0
                   : 2;
    } catch (...) {
      result = 3;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no exception, 2: wrong dialog, 3: wrong exception";
}
#endif

}  // namespace
