/*
 * Writes print progress as a single terminal line that is overwritten in place until its file is
 * done. The handler installed by ShowProgressOnTerminal passes each report to Report, which
 * decides whether a rewrite is due, has TerminalProgressText compose a line for the current width,
 * and hands it to Show. LineOpen records whether the cursor still stands on an unfinished line; it
 * governs both the rewrite limit and whether the request's end must close a line.
 */
#include "frontend/TerminalProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// Rewrites are at most this often; a terminal need not show every page of a long file.
constexpr std::int64_t kRewriteInterval = 100;  // ms
constexpr int kDefaultColumns = 80;

int ColumnsOf(char32_t c) {
  return c >= 0x1100 ? 2 : 1;
}

// The UTF-8 text's characters, each with the bytes it takes.
std::vector<std::string> Utf8Characters(const std::string& text) {
  // A stray continuation byte counts as a character of its own, and a sequence cut off by the end
  // of the text keeps just the bytes there are, since substr clips.
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

char32_t CodePoint(const std::string& character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead;
  // The shift leaves the lead byte's payload bits, 0x0F for three bytes. E3 83 9A gives 3, then
  // 0xC3, then 0x30DA, the letter ペ.
  char32_t c = lead & (0x7F >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i)
    c = (c << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
  return c;
}

int TextColumns(const std::string& text) {
  int columns = 0;
  for (const std::string& c : Utf8Characters(text)) columns += ColumnsOf(CodePoint(c));
  return columns;
}

// `name` with characters dropped from its front and "…" in their place until it takes at most
// `columns` columns.
std::string FitName(const std::string& name, int columns) {
  if (TextColumns(name) <= columns) return name;
  const std::vector<std::string> characters = Utf8Characters(name);
  std::string kept;
  int used = 1;  // the ellipsis
  for (auto c = characters.rbegin(); c != characters.rend(); ++c) {
    const int width = ColumnsOf(CodePoint(*c));
    if (used + width > columns) break;
    kept.insert(0, *c);
    used += width;
  }
  return columns > 0 ? "…" + kept : std::string();
}

int Percent(const TPrintProgress& p) {
  if (p.BytesTotal == 0) return 100;
  return static_cast<int>(p.BytesDone * 100 / p.BytesTotal);
}

}  // namespace

std::string TerminalProgressText(const TPrintProgress& p, int fileSheets, int columns, bool done) {
  const std::string place =
      "[" + std::to_string(p.FileIndex) + "/" + std::to_string(p.FileCount) + "] ";
  const std::string figures = "  " + std::to_string(p.Page) + " ページ  " +
                              std::to_string(fileSheets) + " 枚" +
                              (done ? std::string() : "  " + std::to_string(Percent(p)) + "%");
  // One column stays free, so that a terminal that wraps at the last column does not.
  const int room = columns - 1 - TextColumns(place) - TextColumns(figures);
  // With 80 columns, "[2/5] " takes 6 and "  12 ページ  6 枚  40%" takes 22, leaving 51 for the name.
  // A very narrow terminal can make the room negative; the floor of 1 then cuts a longer name down
  // to the ellipsis.
  return place + FitName(p.FileName, std::max(room, 1)) + figures;
}

TTerminalProgress::TTerminalProgress(std::ostream& out, TClock clock, TColumns columns)
    : Out(out), Clock(std::move(clock)), Columns(std::move(columns)) {}

void TTerminalProgress::Show(const std::string& text, bool final) {
  // Back to the line's start, the old text cleared, the new one written.
  Out << "\r\x1b[K" << text;
  if (final) Out << '\n';
  Out.flush();
  LineOpen = !final;
  LastShown = Clock();
}

void TTerminalProgress::Report(const TPrintProgress& p) {
  switch (p.Stage) {
    case TProgressStage::RequestStarted:
      SheetsBeforeFile = 0;
      CurrentFile = 0;
      return;
    case TProgressStage::Page: {
      const bool newFile = p.FileIndex != CurrentFile;
      if (newFile) CurrentFile = p.FileIndex;
      // A report that comes too soon is dropped, not kept for later; DocumentDone writes
      // regardless, so the file's totals still appear.
      if (!newFile && LineOpen && Clock() - LastShown < kRewriteInterval) return;
      Show(TerminalProgressText(p, p.Sheets - SheetsBeforeFile, Columns(), false), false);
      return;
    }
    case TProgressStage::DocumentDone:
      Show(TerminalProgressText(p, p.Sheets - SheetsBeforeFile, Columns(), true), true);
      // Sheets is taken as a running total of the request: with 4 at this point and 7 later, the
      // next file shows 3.
      SheetsBeforeFile = p.Sheets;
      CurrentFile = 0;
      return;
    case TProgressStage::RequestEnded:
      if (!LineOpen) return;
      if (p.Cancelled) {
        Out << "  中止しました\n";
      } else {
        Out << '\n';
      }
      Out.flush();
      LineOpen = false;
      return;
  }
}

void ShowProgressOnTerminal() {
  if (!::isatty(STDERR_FILENO)) return;
  auto terminal = std::make_shared<TTerminalProgress>(
      std::cerr,
      [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      },
      [] {
        // Asked anew for each line written, so a resized terminal is followed.
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
          return int(size.ws_col);
        return kDefaultColumns;
      });
  // The captured pointer keeps the object alive for as long as the handler exists.
  SetPrintProgressHandler([terminal](const TPrintProgress& p) { terminal->Report(p); });
}
