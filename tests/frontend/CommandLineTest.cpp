// What a command line means, without running anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/CommandLine.h"
#include "printer/DevMode.h"
#include "settings/PrintOptions.h"

namespace {

using testing::HasSubstr;

// One command line and what it must mean. For a usage error only Action and Error are compared, so
// such cases leave Files and Options empty.
struct TParseCase {
  const char* Name;
  std::vector<std::string> Args;
  TCommandAction Action;
  std::vector<std::string> Files;
  TOneRunOptions Options;
  // For a usage error: parts of the English message.
  std::vector<std::string> Error;
  // Last and with a default, so that the many cases without a preview can leave it out.
  bool Preview = false;
};

// googletest finds this overload through the type's namespace and uses it to show a failing case
// by name instead of as raw bytes. It must stay in the same namespace as the type.
void PrintTo(const TParseCase& c, std::ostream* out) {
  *out << c.Name;
}

// Options with the fields `set` sets, the others not given.
TOneRunOptions Given(void (*set)(TOneRunOptions&)) {
  // Starts with nothing given, so comparing whole option sets also catches an option that the
  // parser set without being asked. The parameter is a plain function pointer, so only lambdas
  // without captures can be passed.
  TOneRunOptions options;
  set(options);
  return options;
}

class ParseTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, ActionFilesAndOptions) {
  const TParseCase& c = GetParam();
  // The second argument chooses the language of the messages; false gives the English ones that
  // the error parts are taken from.
  const TCommandLine line = ParseCommandLine(c.Args, false);
  EXPECT_EQ(line.Action, c.Action) << line.Error;
  if (c.Action == TCommandAction::UsageError) {
    // Each part must occur somewhere in the message, so the wording around the parts may change
    // without breaking the case.
    for (const std::string& part : c.Error) EXPECT_THAT(line.Error, HasSubstr(part));
    // Nothing beyond the message is promised for a refused command line.
    return;
  }
  EXPECT_EQ(line.Files, c.Files);
  EXPECT_TRUE(line.Options == c.Options);
  EXPECT_EQ(line.Preview, c.Preview);
}

constexpr auto kPrint = TCommandAction::Print;
constexpr auto kUsage = TCommandAction::UsageError;

// A row gives name, arguments, action, files, options, error parts and, where wanted, the preview
// flag. The name becomes part of the test's name, so it must be unique and made of letters and
// digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseTest,
    ::testing::Values(
        TParseCase{"PlainFiles", {"a.txt", "b.txt"}, kPrint, {"a.txt", "b.txt"}, {}, {}},
        TParseCase{"NoArguments", {}, kPrint, {}, {}, {}},
        // Bytes that are no UTF-8 come back as they went in.
        TParseCase{"NonUtf8Name", {"\x93\xfa\xff.txt"}, kPrint, {"\x93\xfa\xff.txt"}, {}, {}},
        TParseCase{"DashIsStandardInput", {"-"}, kPrint, {"-"}, {}, {}},
        TParseCase{"DoubleDashEndsOptions",
                   {"-n", "--", "--help", "-x"},
                   kPrint,
                   {"--help", "-x"},
                   Given([](TOneRunOptions& o) { o.PrintLineNumber = true; }),
                   {}},
        TParseCase{"OptionsAfterFiles",
                   {"a.txt", "--no-header", "b.txt"},
                   kPrint,
                   {"a.txt", "b.txt"},
                   Given([](TOneRunOptions& o) { o.PrintHeader = false; }),
                   {}},
        // The last of two opposite switches counts.
        TParseCase{"LastSwitchWins",
                   {"--no-frame", "--frame", "--landscape", "--portrait", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) {
                     // Both pairs end on the second switch: --frame after --no-frame gives true,
                     // --portrait after --landscape gives false. Orientation is a single field, so
                     // portrait is stored as "not landscape".
                     o.PrintFrameLine = true;
                     o.poLandscape = false;
                   }),
                   {}},
        TParseCase{"CompactedShortOptionsAndAttachedValue",
                   {"-ny", "-t8", "-s", "9", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) {
                     // "-ny" is read as -n and -y; the y does not appear here because the answer
                     // to questions is kept outside the one-run options. "-t8" carries its value
                     // attached, while "-s" takes the next argument.
                     o.PrintLineNumber = true;
                     o.TabSpace = 8;
                     o.FontSize = 9;
                   }),
                   {}},
        TParseCase{"LongOptionWithEquals",
                   {"--tab=0", "--font=IPAGothic", "--paper=b5", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) {
                     // Zero is a value like any other and must stay distinct from a tab width that
                     // was not given.
                     o.TabSpace = 0;
                     o.FontName = "IPAGothic";
                     // Written "b5" on the command line: upper and lower case make no difference
                     // in paper names.
                     o.PaperSize = DMPAPER_B5;
                   }),
                   {}},
        TParseCase{"EveryFlag",
                   {"--skip-blank-lines", "--form-feed", "--packed", "a", "b"},
                   kPrint,
                   {"a", "b"},
                   Given([](TOneRunOptions& o) {
                     o.SkipBlankLine = true;
                     o.NewPageCharAvailable = true;
                     // This switch works the other way round: --packed clears the field, so that a
                     // file need not start on a new sheet.
                     o.NextFileWithNewSheet = false;
                   }),
                   {}},
        TParseCase{"PageRange",
                   {"--pages", "3-7", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) {
                     o.PageMin = 3;
                     o.PageMax = 7;
                   }),
                   {}},
        TParseCase{"PageRangeOpenEnd",
                   {"--pages", "5-", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) {
                     o.PageMin = 5;
                     // An open end becomes 999, the highest page number accepted.
                     o.PageMax = 999;
                   }),
                   {}},
        TParseCase{"PageRangeOpenStart",
                   {"--pages", "-3", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) {
                     // The argument is "-3", which must be taken as the value of --pages although
                     // it begins with a dash. The open start becomes page 1.
                     o.PageMin = 1;
                     o.PageMax = 3;
                   }),
                   {}},
        TParseCase{"PageRangeOnePage",
                   {"--pages", "2", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) {
                     // A single number stands for both ends, so just that page is printed.
                     o.PageMin = 2;
                     o.PageMax = 2;
                   }),
                   {}},
        TParseCase{"OutputPacksSeveralFiles",
                   {"-o", "out.pdf", "a", "b"},
                   kPrint,
                   {"a", "b"},
                   Given([](TOneRunOptions& o) { o.NextFileWithNewSheet = false; }),
                   {}},
        // The preview goes with whatever prints: files, standard input, an output file, options.
        TParseCase{"Preview", {"--preview", "a", "-"}, kPrint, {"a", "-"}, {}, {}, true},
        TParseCase{"PreviewOfAnOutputFileWithOptions",
                   {"-o", "x.pdf", "--preview", "-n", "a"},
                   kPrint,
                   {"a"},
                   Given([](TOneRunOptions& o) { o.PrintLineNumber = true; }),
                   {},
                   true},
        TParseCase{"HelpGoesBeforeFilesAndVersion",
                   {"a", "-V", "--help"},
                   TCommandAction::Help,
                   {"a"},
                   {},
                   {}},
        TParseCase{"Version", {"-V"}, TCommandAction::Version, {}, {}, {}},
        TParseCase{"ListPrinters", {"--list-printers"}, TCommandAction::ListPrinters, {}, {}, {}},
        // Values out of range are refused with the range, never clamped.
        TParseCase{"TabTooWide", {"-t", "21", "a"}, kUsage, {}, {}, {"--tab", "0-20", "21"}},
        TParseCase{"TabNotANumber", {"--tab", "4x", "a"}, kUsage, {}, {}, {"--tab", "0-20"}},
        TParseCase{"FontSizeZero", {"-s", "0", "a"}, kUsage, {}, {}, {"--font-size", "1-1000"}},
        TParseCase{"PageAbove999", {"--pages", "1-1000", "a"}, kUsage, {}, {}, {"1-999"}},
        TParseCase{"PageZero", {"--pages", "0-3", "a"}, kUsage, {}, {}, {"1-999"}},
        TParseCase{"PagesWithoutNumbers", {"--pages", "-", "a"}, kUsage, {}, {}, {"FROM-TO"}},
        TParseCase{"UnknownPaper", {"--paper", "A6", "a"}, kUsage, {}, {}, {"A4|A3", "A6"}},
        TParseCase{"EmptyFont", {"--font=", "a"}, kUsage, {}, {}, {"--font"}},
        // A name that looks like an option is one; the message shows how to print such a file.
        TParseCase{"UnknownLongOption",
                   {"--colour", "a"},
                   kUsage,
                   {},
                   {},
                   {"--colour", "./--colour", "-- --colour"}},
        TParseCase{
            "UnknownShortOption", {"-platform", "a"}, kUsage, {}, {}, {"unknown option: -p"}},
        TParseCase{"MissingValue", {"a", "--tab"}, kUsage, {}, {}, {"--tab", "needs a value"}},
        TParseCase{"OptionsWithoutFiles", {"-n"}, kUsage, {}, {}, {"no file to print"}},
        TParseCase{"PreviewWithoutFiles", {"--preview"}, kUsage, {}, {}, {"no file to print"}},
        TParseCase{"StandardInputTwice", {"-", "-"}, kUsage, {}, {}, {"once"}},
        TParseCase{"TitleWithoutStandardInput", {"--title", "t", "a"}, kUsage, {}, {}, {"--title"}},
        TParseCase{"OutputAndPrinter",
                   {"-o", "x.pdf", "-P", "q", "a"},
                   kUsage,
                   {},
                   {},
                   {"--output", "--printer"}},
        TParseCase{"OutputWithOneJobPerFile",
                   {"-o", "x.pdf", "--one-job-per-file", "a", "b"},
                   kUsage,
                   {},
                   {},
                   {"one PDF"}},
        // The page range has no effect on several documents: saying so beats ignoring it.
        TParseCase{
            "PagesWithSeveralFiles", {"--pages", "2-3", "a", "b"}, kUsage, {}, {}, {"one file"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Both ends of every number's range are taken as given; the refusals above start one past them.
struct TRangeEndCase {
  // Has no action, files or error, since these command lines must all be accepted.
  const char* Name;
  std::vector<std::string> Args;
  TOneRunOptions Options;
};

void PrintTo(const TRangeEndCase& c, std::ostream* out) {
  *out << c.Name;
}

class RangeEndTest : public ::testing::TestWithParam<TRangeEndCase> {};

TEST_P(RangeEndTest, IsAccepted) {
  const TRangeEndCase& c = GetParam();
  const TCommandLine line = ParseCommandLine(c.Args, false);
  // Stops the test on a refusal and shows the parser's message; comparing options would then say
  // nothing useful.
  ASSERT_EQ(line.Action, kPrint) << line.Error;
  EXPECT_TRUE(line.Options == c.Options);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RangeEndTest,
    ::testing::Values(
        TRangeEndCase{
            "TabLowest", {"-t", "0", "a"}, Given([](TOneRunOptions& o) { o.TabSpace = 0; })},
        TRangeEndCase{
            "TabHighest", {"-t", "20", "a"}, Given([](TOneRunOptions& o) { o.TabSpace = 20; })},
        TRangeEndCase{
            "FontSizeLowest", {"-s", "1", "a"}, Given([](TOneRunOptions& o) { o.FontSize = 1; })},
        TRangeEndCase{"FontSizeHighest", {"-s", "1000", "a"}, Given([](TOneRunOptions& o) {
                        // One more, 1001, would be past the end of the range 1-1000 that the
                        // refusal of size 0 names.
                        o.FontSize = 1000;
                      })},
        TRangeEndCase{"PagesLowest", {"--pages", "1-1", "a"}, Given([](TOneRunOptions& o) {
                        // Start and end may be the same page, here the lowest; the refused "0-3"
                        // above begins one below it.
                        o.PageMin = 1;
                        o.PageMax = 1;
                      })},
        TRangeEndCase{"PagesHighest", {"--pages", "999-999", "a"}, Given([](TOneRunOptions& o) {
                        // The same at the upper end, where the refused "1-1000" goes one past 999.
                        o.PageMin = 999;
                        o.PageMax = 999;
                      })}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLineTest, PrinterOutputTitleAndYesAreKept) {
  // The slash belongs to the printer name, and the whole string is kept as one value.
  const TCommandLine printer = ParseCommandLine({"-P", "Queue/instance", "-y", "a"}, false);
  EXPECT_EQ(printer.Printer, "Queue/instance");
  EXPECT_TRUE(printer.AnswerYes);
  // Not given is a state of its own and not a file name, which is why this is tested as a
  // condition.
  EXPECT_FALSE(printer.Output);
  EXPECT_TRUE(printer.ChangesTheRun());

  // The two dashes mean different things: the first is the value of -o, the second a file argument
  // that stands for standard input. A title is accepted here only because standard input is among
  // the files.
  const TCommandLine output = ParseCommandLine({"--title", "diff of today", "-o", "-", "-"}, false);
  EXPECT_EQ(output.Action, TCommandAction::Print) << output.Error;
  EXPECT_EQ(output.Output, "-");
  EXPECT_EQ(output.StandardInputTitle, "diff of today");
  EXPECT_EQ(output.Files, std::vector<std::string>{"-"});

  // The title used when --title is absent.
  EXPECT_EQ(ParseCommandLine({"-"}, false).StandardInputTitle, "stdin");
  // Naming several files does not count as a change; it takes an option such as the printer above.
  EXPECT_FALSE(ParseCommandLine({"a", "b"}, false).ChangesTheRun());
  // A preview changes no setting: the run may save them as a plain one does.
  EXPECT_FALSE(ParseCommandLine({"--preview", "a"}, false).ChangesTheRun());
}

TEST(CommandLineTest, ErrorsAndHelpSpeakTheLanguageAsked) {
  // 30 lies outside 0-20 and serves only to get an error message in Japanese.
  const TCommandLine japanese = ParseCommandLine({"-t", "30", "a"}, true);
  EXPECT_EQ(japanese.Action, TCommandAction::UsageError);
  EXPECT_THAT(japanese.Error, HasSubstr("0-20 の整数"));
  EXPECT_THAT(UsageErrorText(japanese.Error, true), HasSubstr("vexmo --help"));
  EXPECT_THAT(UsageErrorText("x", false), HasSubstr("Try 'vexmo --help'"));

  EXPECT_THAT(HelpText(true), HasSubstr("使い方: vexmo"));
  EXPECT_THAT(HelpText(false), HasSubstr("Usage: vexmo"));
  // Every option the parser knows is in both texts.
  for (const char* option :
       {"--help",      "--version",      "--printer",   "--list-printers", "--output",
        "--title",     "--line-numbers", "--no-header", "--frame",         "--skip-blank-lines",
        "--form-feed", "--tab",          "--font ",     "--font-size",     "--portrait",
        "--landscape", "--paper",        "--pages",     "--packed",        "--one-job-per-file",
        "--preview",   "--yes"}) {
    // The option "--font " is searched with a space after it, because "--font-size" would
    // otherwise satisfy the search even if the font option were missing. A new option of the
    // parser has to be added to this list by hand.
    EXPECT_THAT(HelpText(true), HasSubstr(option));
    EXPECT_THAT(HelpText(false), HasSubstr(option));
  }
  // The pattern must match the whole text, not a part of it, so the line break at the end is
  // required too.
  EXPECT_THAT(VersionText(),
              testing::MatchesRegex("vexmo \\(Quillmoor\\) [0-9.]+\nQt .*CUPS .*\n"));
}

TEST(CommandLineTest, TheLocaleChoosesJapanese) {
  // The three locale variables in the order of their precedence, then the expected answer.
  struct TCase {
    const char* All;
    const char* Messages;
    const char* Lang;
    bool Japanese;
  };
  // LC_ALL beats the others: "C" there gives English although LANG is Japanese. LC_MESSAGES in
  // turn beats LANG: Japanese messages win over a British LANG.
  for (const TCase& c : {TCase{"", "", "ja_JP.UTF-8", true}, TCase{"", "", "C.UTF-8", false},
                         TCase{"C", "", "ja_JP.UTF-8", false},
                         TCase{"", "ja_JP.UTF-8", "en_GB.UTF-8", true}, TCase{"", "", "", false}}) {
    // The last argument makes setenv overwrite an existing value. All three are set on every turn,
    // so neither the machine's own locale nor the turn before can decide the result.
    setenv("LC_ALL", c.All, 1);
    setenv("LC_MESSAGES", c.Messages, 1);
    setenv("LANG", c.Lang, 1);
    EXPECT_EQ(JapaneseMessages(), c.Japanese) << c.All << "/" << c.Messages << "/" << c.Lang;
  }
}

TEST(CommandLineTest, OneRunOptionsReplaceOnlyWhatWasGiven) {
  // Plays the part of the saved settings: the header and the tab width get values here that the
  // options below do not mention and must therefore leave alone.
  TPrintOptions record;
  record.PrintHeader = false;
  record.SetTabSpace(8);
  ApplyOneRunOptions(Given([](TOneRunOptions& o) {
                       o.PrintLineNumber = true;
                       o.poLandscape = false;
                       o.FontSize = 12;
                       o.FontName = "IPAGothic";
                       // The start lies after the end on purpose: both numbers are carried over as
                       // they are, neither swapped nor limited by each other, so 4 and 2 come back
                       // as 4 and 2.
                       o.PageMin = 4;
                       o.PageMax = 2;
                     }),
                     record);
  EXPECT_TRUE(record.PrintLineNumber);
  EXPECT_FALSE(record.poLandscape);
  EXPECT_EQ(record.FontSize, 12);
  EXPECT_EQ(record.FontName, "IPAGothic");
  EXPECT_EQ(record.PageMin(), 4);
  EXPECT_EQ(record.PageMax(), 2);
  // Untouched: what the settings file gave.
  EXPECT_FALSE(record.PrintHeader);
  // Still the 8 set before the call, since no tab width was among the options given.
  EXPECT_EQ(record.TabSpace(), 8);
  // Set neither by the record above nor by the options, so this is the default of TPrintOptions.
  EXPECT_TRUE(record.PrintFrameLine);
}

TEST(CommandLineTest, PaperNamesAndNumbersGoBothWays) {
  for (const char* name : {"A4", "A3", "B4", "B5", "A5", "Letter", "Legal"}) {
    const std::optional<int> number = PaperNumber(name);
    // Must be fatal, because the next line reads the number out of the optional.
    ASSERT_TRUE(number) << name;
    // The name comes back in exactly this spelling, so the list also fixes how each paper is
    // written.
    EXPECT_EQ(PaperName(*number), name);
  }
  // Lower case finds the paper as well, although PaperName gives it back with a capital.
  EXPECT_EQ(PaperNumber("letter"), DMPAPER_LETTER);
  // An unknown name gives no number instead of falling back to some default size; the parser
  // refuses the same name above.
  EXPECT_EQ(PaperNumber("A6"), std::nullopt);
}

}  // namespace
