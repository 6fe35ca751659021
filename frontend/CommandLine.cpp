/*
 * Turns the argument list into a TCommandLine, supplies the texts a run prints about itself, and
 * lays the given options over a TPrintOptions record. One table of option definitions drives both
 * the parsing and the help. Qt's parser splits the arguments, then the function stored with each
 * option is applied in the order the options were given, the files are collected, and the
 * combination is checked as a whole. Usage errors are recorded in the result and not thrown, and
 * the first one recorded is kept.
 */
#include "frontend/CommandLine.h"

#include <cups/cups.h>

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "printer/DevMode.h"
#include "settings/PrintOptions.h"

namespace {

// A message in the language of the run: Japanese or English.
struct TText {
  const char* Japanese;
  const char* English;
  std::string In(bool japanese) const { return japanese ? Japanese : English; }
};

// Passed to every option's Apply, so that each can store its effect or report an error in the
// language of the run. It refers to the caller's result and must not outlive it.
struct TParse {
  TCommandLine& Result;
  bool Japanese;

  // A usage error replaces an action chosen earlier, and Action() does not override it afterwards:
  // `--help --tab 99` ends as an error, not as the help.
  void Fail(const std::string& japanese, const std::string& english) {
    if (Result.Action == TCommandAction::UsageError) return;  // the first error is the one told
    Result.Action = TCommandAction::UsageError;
    Result.Error = Japanese ? japanese : english;
  }

  // `value` as an integer of `lo`..`hi`; a usage error naming the range otherwise.
  std::optional<int> Number(const std::string& option, const std::string& value, int lo, int hi) {
    // stoi stores in `used` how many characters it consumed, which exposes trailing text: "12x"
    // gives 2 against a size of 3 and is refused. Text without a number, or one too large for an
    // int, makes stoi throw and ends in the same error. An empty value leaves both sides at 0, so
    // only the test `used > 0` turns it down.
    std::size_t used = 0;
    int number = 0;
    try {
      number = std::stoi(value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == value.size() && used > 0 && number >= lo && number <= hi) return number;
    const std::string range = std::to_string(lo) + "-" + std::to_string(hi);
    Fail(option + " には " + range + " の整数を指定してください（指定: " + value + "）",
         option + " takes a whole number in " + range + ", not '" + value + "'");
    return std::nullopt;
  }
};

struct TPaperName {
  const char* Name;
  int Number;
};

// Serves the lookup in both directions, and its order is that of the list in the --paper error.
// The help of --paper spells the sizes out itself, so a paper added here has to be added there
// too.
constexpr TPaperName kPapers[] = {
    {"A4", DMPAPER_A4}, {"A3", DMPAPER_A3},         {"B4", DMPAPER_B4},      {"B5", DMPAPER_B5},
    {"A5", DMPAPER_A5}, {"Letter", DMPAPER_LETTER}, {"Legal", DMPAPER_LEGAL}};

std::string PaperList() {
  std::string list;
  for (const TPaperName& paper : kPapers)
    list += (list.empty() ? "" : "|") + std::string(paper.Name);
  return list;
}

// "N", "N-M", "N-" or "-M": the first and last logical page.
void ParsePages(TParse& parse, const std::string& value) {
  const std::string option = "--pages";
  // Only the first dash splits. "3-7" gives "3" and "7", "-5" gives an empty start, and "5"
  // without a dash becomes both ends, as substr with npos takes the whole value. "1-2-3" leaves
  // "2-3" as the end, which Number then refuses.
  const std::size_t dash = value.find('-');
  const std::string from = value.substr(0, dash);
  const std::string to = dash == std::string::npos ? from : value.substr(dash + 1);
  if (from.empty() && to.empty()) {
    parse.Fail(
        "--pages には 開始-終了 の形でページ（1-999）を指定してください（指定: " + value + "）",
        "--pages takes FROM-TO with pages in 1-999, not '" + value + "'");
    return;
  }
  TOneRunOptions& options = parse.Result.Options;
  // An end left out takes the outermost limit: "5-" runs from 5 to kPageMaxMax, and "-5" from
  // kPageMinMin to 5. An end that is given is checked against the limits of its own side.
  const auto first = from.empty() ? TPrintOptions::kPageMinMin
                                  : parse.Number(option, from, TPrintOptions::kPageMinMin,
                                                 TPrintOptions::kPageMinMax);
  const auto last =
      to.empty() ? TPrintOptions::kPageMaxMax
                 : parse.Number(option, to, TPrintOptions::kPageMaxMin, TPrintOptions::kPageMaxMax);
  if (!first || !last) return;
  // Both ends are stored together or not at all, which is why CheckTogether can test PageMin alone
  // to learn whether --pages was given.
  options.PageMin = *first;
  options.PageMax = *last;
}

using TApply = std::function<void(TParse&, const std::string& value)>;

// ValueName does more than fill the help: where it is set, the parser expects a value and
// ParseCommandLine hands it to Apply, while the Apply of a switch ignores its argument. Names are
// written without dashes; one-letter names get one dash and longer names two when they are shown.
struct TOptionDefinition {
  QStringList Names;
  const char* ValueName;  // nullptr for a switch
  TText Help;
  TApply Apply;
};

// Opposite switches share one field, so the later one wins: `--header --no-header` ends as false.
// With neither given the field stays empty, which ApplyOneRunOptions reads as "leave the setting
// alone".
TApply Set(std::optional<bool> TOneRunOptions::*field, bool value) {
  return [field, value](TParse& parse, const std::string&) { parse.Result.Options.*field = value; };
}

// The returned function keeps `option` as a pointer, so it must refer to text that lasts as long
// as the table, as a literal does. A refused number leaves the field as it was.
TApply SetNumber(std::optional<int> TOneRunOptions::*field, const char* option, int lo, int hi) {
  return [=](TParse& parse, const std::string& value) {
    if (const auto number = parse.Number(option, value, lo, hi))
      parse.Result.Options.*field = *number;
  };
}

TApply Action(TCommandAction action) {
  return [action](TParse& parse, const std::string&) {
    // Help goes before the version and the printer list, and any of them before printing.
    if (parse.Result.Action == TCommandAction::UsageError) return;
    // The smaller enumerator wins, so the order of TCommandAction decides the precedence and must
    // not be changed casually. Print is tested separately because any other action replaces it,
    // wherever it stands in the enumeration.
    if (parse.Result.Action == TCommandAction::Print || action < parse.Result.Action)
      parse.Result.Action = action;
  };
}

// Built on the first call and constant from then on. ParseCommandLine keeps pointers to the
// entries and uses them as map keys, so the vector must not be changed or copied for that use. The
// order of the entries is the order of the help.
const std::vector<TOptionDefinition>& Options() {
  static const std::vector<TOptionDefinition> options = {
      {{"h", "help"},
       nullptr,
       {"この使い方を表示する", "show this help"},
       Action(TCommandAction::Help)},
      {{"V", "version"},
       nullptr,
       {"版と、使っている Qt と CUPS の版を表示する", "show the version, with Qt's and CUPS's"},
       Action(TCommandAction::Version)},
      {{"P", "printer"},
       "NAME",
       {"このプリンターで印刷する（CUPS のキューまたは \"Quillmoor PDF\"）",
        "print on this printer (a CUPS queue or \"Quillmoor PDF\")"},
       [](TParse& parse, const std::string& value) { parse.Result.Printer = value; }},
      {{"list-printers"},
       nullptr,
       {"プリンターの一覧（名前、既定の印、用紙）を表示する",
        "list the printers: name, default mark, paper sizes"},
       Action(TCommandAction::ListPrinters)},
      {{"o", "output"},
       "FILE",
       {"印刷せずに PDF を FILE に書く（- は標準出力）",
        "write a PDF to FILE (- for standard output)"},
       [](TParse& parse, const std::string& value) { parse.Result.Output = value; }},
      {{"title"},
       "TEXT",
       {"標準入力（-）を印刷するときのタイトル（既定: stdin）",
        "the title standard input (-) prints under (default: stdin)"},
       [](TParse& parse, const std::string& value) { parse.Result.StandardInputTitle = value; }},
      {{"n", "line-numbers"},
       nullptr,
       {"行番号を印刷する", "print line numbers"},
       Set(&TOneRunOptions::PrintLineNumber, true)},
      {{"no-line-numbers"},
       nullptr,
       {"行番号を印刷しない", "no line numbers"},
       Set(&TOneRunOptions::PrintLineNumber, false)},
      {{"header"},
       nullptr,
       {"ヘッダを印刷する", "print the header"},
       Set(&TOneRunOptions::PrintHeader, true)},
      {{"no-header"},
       nullptr,
       {"ヘッダを印刷しない", "no header"},
       Set(&TOneRunOptions::PrintHeader, false)},
      {{"frame"},
       nullptr,
       {"枠線を印刷する", "print the frames"},
       Set(&TOneRunOptions::PrintFrameLine, true)},
      {{"no-frame"},
       nullptr,
       {"枠線を印刷しない", "no frames"},
       Set(&TOneRunOptions::PrintFrameLine, false)},
      {{"skip-blank-lines"},
       nullptr,
       {"空白行はスキップする", "skip blank lines"},
       Set(&TOneRunOptions::SkipBlankLine, true)},
      {{"no-skip-blank-lines"},
       nullptr,
       {"空白行も印刷する", "keep blank lines"},
       Set(&TOneRunOptions::SkipBlankLine, false)},
      {{"form-feed"},
       nullptr,
       {"改ページコードがあれば、改ページする", "a form feed starts a new page"},
       Set(&TOneRunOptions::NewPageCharAvailable, true)},
      {{"no-form-feed"},
       nullptr,
       {"改ページコードで改ページしない", "form feeds are ignored"},
       Set(&TOneRunOptions::NewPageCharAvailable, false)},
      {{"t", "tab"},
       "N",
       {"タブを N 個のスペースにする（0-20）", "tabs are N spaces wide (0-20)"},
       SetNumber(&TOneRunOptions::TabSpace, "--tab", TPrintOptions::kTabSpaceMin,
                 TPrintOptions::kTabSpaceMax)},
      {{"f", "font"},
       "NAME",
       {"印刷フォント", "the print font"},
       [](TParse& parse, const std::string& value) {
         // `--font=` gets past the parser with an empty value, so it has to be refused here.
         if (value.empty())
           parse.Fail("--font にはフォント名を指定してください", "--font takes a font name");
         else
           parse.Result.Options.FontName = value;
       }},
      {{"s", "font-size"},
       "PT",
       {"印刷フォントの大きさ（ポイント、1-1000）", "the print font's size in points (1-1000)"},
       SetNumber(&TOneRunOptions::FontSize, "--font-size", TPrintOptions::kFontSizeMin,
                 TPrintOptions::kFontSizeMax)},
      {{"portrait"},
       nullptr,
       {"縦向き(Portrait)", "portrait"},
       Set(&TOneRunOptions::poLandscape, false)},
      {{"landscape"},
       nullptr,
       {"横向き(Landscape)", "landscape"},
       Set(&TOneRunOptions::poLandscape, true)},
      {{"paper"},
       "SIZE",
       {"用紙サイズ: A4|A3|B4|B5|A5|Letter|Legal", "paper size: A4|A3|B4|B5|A5|Letter|Legal"},
       [](TParse& parse, const std::string& value) {
         if (const auto number = PaperNumber(value))
           parse.Result.Options.PaperSize = *number;
         else
           parse.Fail(
               "--paper には " + PaperList() + " のどれかを指定してください（指定: " + value + "）",
               "--paper takes one of " + PaperList() + ", not '" + value + "'");
       }},
      {{"pages"},
       "FROM-TO",
       {"この範囲の論理ページだけを印刷する（1-999、ファイル 1 つのとき）",
        "print only these logical pages (1-999, one file only)"},
       ParsePages},
      {{"packed"},
       nullptr,
       {"複数ファイルは、詰めて 1 つのジョブで印刷する", "several files go packed into one job"},
       Set(&TOneRunOptions::NextFileWithNewSheet, false)},
      {{"one-job-per-file"},
       nullptr,
       {"ファイルごとに新しい用紙から 1 つのジョブで印刷する",
        "every file is a job of its own, starting on a new sheet"},
       Set(&TOneRunOptions::NextFileWithNewSheet, true)},
      {{"preview"},
       nullptr,
       {"シートをウィンドウでプレビューし、その「印刷」で印刷する",
        "preview the sheets in a window; its 印刷 prints them"},
       [](TParse& parse, const std::string&) { parse.Result.Preview = true; }},
      {{"y", "yes"},
       nullptr,
       {"バイナリファイルの可能性が有っても確認せずに印刷する",
        "print content that may be binary without asking"},
       [](TParse& parse, const std::string&) { parse.Result.AnswerYes = true; }},
  };
  return options;
}

// The checks that concern the command line as a whole.
void CheckTogether(TParse& parse) {
  TCommandLine& result = parse.Result;
  // Help, version, the printer list and an earlier error need none of these checks, so `--help`
  // passes without a file.
  if (result.Action != TCommandAction::Print) return;
  const auto stdinCount = std::count(result.Files.begin(), result.Files.end(), "-");
  // Options without a file are refused because there is nothing for them to act on, whereas a bare
  // call passes and leads to the desktop icon. The title counts as given when it differs from its
  // default.
  if (result.Files.empty() &&
      (result.ChangesTheRun() || result.Preview || result.StandardInputTitle != "stdin"))
    return parse.Fail("印刷するファイルを指定してください（標準入力は -）",
                      "no file to print was given (standard input is -)");
  if (stdinCount > 1)
    return parse.Fail("標準入力（-）は 1 回だけ指定できます",
                      "standard input (-) can be given once");
  if (stdinCount == 0 && result.StandardInputTitle != "stdin")
    return parse.Fail("--title は標準入力（-）を印刷するときだけ使えます",
                      "--title names standard input (-), which is not among the files");
  if (result.Output && !result.Printer.empty())
    return parse.Fail("--output と --printer は同時に指定できません",
                      "--output and --printer exclude each other");
  // The layout does not apply a page range to a request of several documents, so the combination
  // is refused instead of being silently without effect.
  if (result.Options.PageMin && result.Files.size() > 1)
    return parse.Fail("--pages はファイル 1 つの印刷にだけ使えます",
                      "--pages applies to the print of one file only");
  if (result.Output && result.Files.size() > 1) {
    // One output file holds one job.
    if (result.Options.NextFileWithNewSheet.value_or(false))
      return parse.Fail("--output は 1 つの PDF に書くため、--one-job-per-file とは使えません",
                        "--output writes one PDF, so --one-job-per-file cannot be used with it");
    // Set even when neither switch was given, so that a stored setting of one job per file cannot
    // reach a run that writes a single PDF. Only an explicit --one-job-per-file counts as a
    // contradiction above.
    result.Options.NextFileWithNewSheet = false;
  }
}

// The option a Qt parser error is about ("Missing value after '-t'.").
std::string QuotedOption(const QString& error) {
  // Takes what stands between the first pair of single quotes, here -t; a message without quotes
  // is returned whole. The conversion to Latin-1 gives back the original bytes, since the
  // arguments were decoded one byte to a character.
  const QRegularExpressionMatch match = QRegularExpression("'([^']*)'").match(error);
  return match.hasMatch() ? match.captured(1).toLatin1().toStdString() : error.toStdString();
}

std::string Locale() {
  // The usual precedence of the locale variables. A variable that is set but empty counts as
  // unset, so an empty LC_ALL still lets LANG=ja_JP.UTF-8 decide.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "";
}

}  // namespace

// Preview and the title for standard input are not covered, so CheckTogether tests them besides.
// The comparison is with untouched options, not with the stored settings, which are not needed
// here.
bool TCommandLine::ChangesTheRun() const {
  return !Printer.empty() || Output || AnswerYes || Options != TOneRunOptions{};
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args, bool japanese) {
  TCommandLine result;
  TParse parse{result, japanese};

  QCommandLineParser parser;
  // Compacted short options let `-ny` stand for `-n -y`. The next setting keeps options valid
  // after a file name, as in `notes.txt -n`; after `--` everything is a file.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  // The option of each name, and which value of its option each occurrence takes.
  std::map<QString, const TOptionDefinition*> byName;
  for (const TOptionDefinition& definition : Options()) {
    QCommandLineOption option(definition.Names);
    if (definition.ValueName) option.setValueName(definition.ValueName);
    parser.addOption(option);
    for (const QString& name : definition.Names) byName[name] = &definition;
  }

  // Latin-1 maps every byte to one character and back: the files come out of the parser with
  // the very bytes they went in with, whatever their encoding.
  QStringList arguments = {"vexmo"};
  // The parser takes the first entry for the program's name and skips it, so `args` must come
  // without one.
  for (const std::string& arg : args)
    arguments << QString::fromLatin1(arg.data(), static_cast<qsizetype>(arg.size()));
  // parse() only reports a failure, whereas process() would print a message and end the program
  // itself; the caller needs the error in the result.
  if (!parser.parse(arguments)) {
    if (!parser.unknownOptionNames().isEmpty()) {
      // Qt reports unknown names without their dashes, so these are put back by length: "q" is
      // shown as -q and "colour" as --colour. Only the first unknown name is told.
      const QString name = parser.unknownOptionNames().first();
      const std::string shown = (name.size() == 1 ? "-" : "--") + name.toLatin1().toStdString();
      parse.Fail("不明なオプションです: " + shown + "（ファイル名なら ./" + shown + " か -- " +
                     shown + "）",
                 "unknown option: " + shown + " (a file of that name: ./" + shown + " or -- " +
                     shown + ")");
    } else {
      const std::string option = QuotedOption(parser.errorText());
      parse.Fail(option + " には値が必要です", "option " + option + " needs a value");
    }
    // No option has been applied and no file collected at this point, so the result carries the
    // error and otherwise its defaults.
    return result;
  }

  // optionNames() lists an option once for each occurrence, under the alias used, but values()
  // returns the values of all its aliases together. Counting per definition pairs the two: for `-t
  // 2 --tab 4` both names yield 2 and 4, the first occurrence takes index 0, the second index 1,
  // and 4 is applied last. A count per name would apply 2 twice.
  std::map<const TOptionDefinition*, int> taken;
  for (const QString& name : parser.optionNames()) {
    const TOptionDefinition* definition = byName.at(name);
    std::string value;
    if (definition->ValueName)
      value = parser.values(name).at(taken[definition]++).toLatin1().toStdString();
    definition->Apply(parse, value);
  }
  for (const QString& file : parser.positionalArguments())
    result.Files.push_back(file.toLatin1().toStdString());
  // Comes after the files are collected, since its checks count them.
  CheckTogether(parse);
  return result;
}

bool JapaneseMessages() {
  // Both "ja" and "ja_JP.UTF-8" match; with no locale variable set the messages are English.
  return Locale().starts_with("ja");
}

std::string HelpText(bool japanese) {
  std::string text =
      japanese ? "使い方: vexmo [オプション]... [ファイル]...\n"
                 "テキストファイルを 1 枚の用紙に 2 ページずつ印刷します。ファイルがなければ、\n"
                 "デスクトップにアイコンを表示します。ファイル - は標準入力です。\n"
                 "オプションはこの実行だけに効き、vexmo.ini には書き込まれません。\n\n"
               : "Usage: vexmo [OPTION]... [FILE]...\n"
                 "Prints text files two pages to a sheet. Without files it shows its icon on the\n"
                 "desktop. The file - is standard input.\n"
                 "Options change this run only; vexmo.ini is not written.\n\n";
  for (const TOptionDefinition& definition : Options()) {
    std::string names;
    for (const QString& name : definition.Names)
      names += (names.empty() ? "" : ", ") + std::string(name.size() == 1 ? "-" : "--") +
               name.toStdString();
    // Four blanks are the width of "-h, ", so long names line up whether or not a short one
    // precedes them.
    if (definition.Names.first().size() > 1) names = "    " + names;
    if (definition.ValueName) names += " " + std::string(definition.ValueName);
    text += "  " + names;
    // The help starts at column 26: two blanks and the names padded to 24. "-P, --printer NAME"
    // has 18 characters and gets 6 blanks, while "--no-skip-blank-lines" reaches 25 with its
    // indent and sends its help to the next line, indented by 26.
    text += names.size() < 24 ? std::string(24 - names.size(), ' ') : "\n" + std::string(26, ' ');
    text += definition.Help.In(japanese) + "\n";
  }
  text += japanese
              ? "  --                      以降はすべてファイル（- で始まる名前も）\n\n"
                "終了ステータス: 0 すべて印刷した、1 印刷できなかったものがある（--preview で\n"
                "印刷せずに閉じたときも）、2 使い方の誤り、130/143 中断された（Ctrl-C/SIGTERM）。\n"
              : "  --                      everything after it is a file\n\n"
                "Exit status: 0 all printed, 1 something was not printed (also a --preview\n"
                "closed without printing), 2 usage error, 130/143 interrupted (Ctrl-C/SIGTERM).\n";
  return text;
}

std::string VersionText() {
  // qVersion() names the Qt library loaded at run time and QT_VERSION_STR the one compiled
  // against, which can differ. The CUPS numbers are macros and so tell the version of the headers
  // used in the build.
  return std::string("vexmo (Quillmoor) ") + QUILLMOOR_VERSION + "\nQt " + qVersion() +
         " (built with " + QT_VERSION_STR + "), CUPS " + std::to_string(CUPS_VERSION_MAJOR) + "." +
         std::to_string(CUPS_VERSION_MINOR) + "." + std::to_string(CUPS_VERSION_PATCH) + "\n";
}

std::string UsageErrorText(const std::string& error, bool japanese) {
  return "vexmo: " + error + "\n" +
         (japanese ? "詳しくは 'vexmo --help' を参照してください\n"
                   : "Try 'vexmo --help' for more information.\n");
}

std::string PreviewClosedText(bool japanese) {
  return japanese ? "vexmo: プレビューを閉じました。何も印刷していません\n"
                  : "vexmo: the preview was closed; nothing was printed\n";
}

// Returns the bare message, without program name or line end, unlike PreviewClosedText, whose text
// is complete. `displayNamed` separates a display that is named but cannot be opened from none
// being named.
std::string PreviewWithoutDisplayError(bool displayNamed, bool japanese) {
  if (displayNamed)
    return japanese ? "--preview のウィンドウを表示できません（ディスプレイを開けません）"
                    : "--preview cannot show its window: the display cannot be opened";
  return japanese
             ? "--preview にはディスプレイが必要です（DISPLAY も WAYLAND_DISPLAY もありません）"
             : "--preview needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

// Letter case is ignored but the whole name must match: "a4" finds DMPAPER_A4, "A4 " with a blank
// finds nothing.
std::optional<int> PaperNumber(const std::string& name) {
  for (const TPaperName& paper : kPapers)
    if (QString::fromStdString(name).compare(paper.Name, Qt::CaseInsensitive) == 0)
      return paper.Number;
  return std::nullopt;
}

std::string PaperName(int number) {
  for (const TPaperName& paper : kPapers)
    if (paper.Number == number) return paper.Name;
  // A paper outside the table is shown by its number; PaperNumber does not read such a number
  // back.
  return std::to_string(number);
}

// Fields left empty keep the record's value, so an explicit --no-header writes false while no
// header option at all changes nothing. PaperSize is not transferred here; code that needs it has
// to take it from `options`.
void ApplyOneRunOptions(const TOneRunOptions& options, TPrintOptions& record) {
  const auto flag = [](const std::optional<bool>& given, bool& field) {
    if (given) field = *given;
  };
  flag(options.PrintLineNumber, record.PrintLineNumber);
  flag(options.PrintHeader, record.PrintHeader);
  flag(options.PrintFrameLine, record.PrintFrameLine);
  flag(options.SkipBlankLine, record.SkipBlankLine);
  flag(options.NewPageCharAvailable, record.NewPageCharAvailable);
  flag(options.poLandscape, record.poLandscape);
  flag(options.NextFileWithNewSheet, record.NextFileWithNewSheet);
  // The tab width and the page limits go through the record's setters, the other fields are
  // assigned directly.
  if (options.TabSpace) record.SetTabSpace(*options.TabSpace);
  if (options.FontSize) record.FontSize = *options.FontSize;
  if (options.FontName) record.FontName = *options.FontName;
  if (options.PageMin) record.SetPageMin(*options.PageMin);
  if (options.PageMax) record.SetPageMax(*options.PageMax);
}
