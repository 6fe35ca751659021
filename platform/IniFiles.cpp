#include "platform/IniFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Encoding.h"
#include "platform/FileDescriptor.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// One line of the file with its own line end ("\r\n", "\n", or "" for a last line without one),
// so that lines nobody writes to go back byte for byte.
struct TLine {
  std::string Text;
  std::string Eol;
};

struct TContent {
  bool Bom = false;
  std::vector<TLine> Lines;

  // The line end new lines get: the file's first one, LF for a new file.
  std::string DefaultEol() const {
    for (const TLine& line : Lines)
      if (!line.Eol.empty()) return line.Eol;
    return "\n";
  }
};

enum class TKind { Other, Section, Key };

struct TEntry {
  TKind Kind = TKind::Other;
  std::string_view Name;
  std::string_view Value;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// "[name]" opens a section, "key=value" holds a value; ";" starts a comment; anything else is
// kept but means nothing.
TEntry Classify(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.front() == ';') return {};
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    return {TKind::Section,
            Trim(text.substr(1, close == std::string_view::npos ? close : close - 1)),
            {}};
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  const std::string_view key = Trim(text.substr(0, equals));
  if (key.empty()) return {};
  return {TKind::Key, key, Trim(text.substr(equals + 1))};
}

// Where a key stands: the first section of that name, the first key of that name in it, and the
// section's last non-blank line (where a new key goes). -1 for what is missing.
struct TLocation {
  int Section = -1;
  int Key = -1;
  int End = -1;
};

TLocation Locate(const std::vector<TLine>& lines, std::string_view section,
                 std::string_view ident) {
  TLocation at;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const TEntry entry = Classify(lines[i].Text);
    if (entry.Kind == TKind::Section) {
      if (at.Section >= 0) break;
      if (SameText(entry.Name, section)) at.Section = at.End = i;
      continue;
    }
    if (at.Section < 0) continue;
    if (!Trim(lines[i].Text).empty()) at.End = i;
    if (entry.Kind == TKind::Key && at.Key < 0 && SameText(entry.Name, ident)) at.Key = i;
  }
  return at;
}

// Splits the bytes of a file into lines.
TContent Parse(std::string_view rest) {
  TContent content;
  if (rest.starts_with(kBom)) {
    content.Bom = true;
    rest.remove_prefix(kBom.size());
  }
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view text = rest.substr(0, newline);
    std::string eol;
    if (newline != std::string_view::npos) {
      eol = "\n";
      if (text.ends_with('\r')) {
        text.remove_suffix(1);
        eol = "\r\n";
      }
    }
    content.Lines.push_back({std::string(text), eol});
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
  }
  return content;
}

bool ReadAll(int fd, std::string& data) {
  char buffer[8192];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buffer, n);
    at += n;
  }
}

// Opens `fileName` for reading when it is a regular file: a FIFO or a device of that name must not
// keep the program waiting, and is no settings file. None with errno ENOENT for anything else.
TFileDescriptor OpenRegular(const std::string& fileName) {
  TFileDescriptor fd(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fd;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd.Reset();
    errno = ENOENT;
  }
  return fd;
}

// The bytes of the file, "" when there is none. False when the file is there but cannot be read.
bool LoadBytes(const std::string& fileName, std::string& data) {
  data.clear();
  const TFileDescriptor fd = OpenRegular(fileName);
  if (!fd) return errno == ENOENT;
  return ReadAll(fd.Get(), data);
}

std::string Serialize(const TContent& content) {
  std::string data = content.Bom ? std::string(kBom) : std::string();
  for (const TLine& line : content.Lines) data += line.Text + line.Eol;
  return data;
}

// Puts a line before position `at`, giving the line before it a line end if it had none.
void InsertLine(TContent& content, int at, std::string text) {
  const std::string eol = content.DefaultEol();
  if (at > 0 && content.Lines[at - 1].Eol.empty()) content.Lines[at - 1].Eol = eol;
  content.Lines.insert(content.Lines.begin() + at, TLine{std::move(text), eol});
}

namespace fs = std::filesystem;

// Where a write really goes: `fileName` with its symbolic links followed, also a last one that
// points at nothing yet (the write creates its target). A link that cannot be read stays as it is.
fs::path FollowLinks(const fs::path& fileName) {
  fs::path path = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) break;
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// The settings file opened for a write and locked against every other writer, in this process or
// another. Writers lock the file itself; since each write replaces it by a new one, a writer that
// got the lock on a file that has been replaced meanwhile tries again on the new one.
class TLockedFile {
 public:
  // False with errno set when the file cannot be written: not a regular file, read-only (no write
  // permission for anybody counts for root too), or in a folder that cannot take it.
  bool Open(const fs::path& path) {
    std::error_code ignored;
    if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), ignored);
    for (;;) {
      // O_NONBLOCK: a FIFO of that name must not hang the open.
      Fd.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
      if (!Fd) return false;
      struct stat locked {};
      if (fstat(Fd.Get(), &locked) != 0) return Fail(errno);
      if (!S_ISREG(locked.st_mode)) return Fail(EINVAL);
      if ((locked.st_mode & 0222) == 0) return Fail(EACCES);
      while (flock(Fd.Get(), LOCK_EX) != 0)
        if (errno != EINTR) return Fail(errno);
      struct stat current {};
      if (stat(path.c_str(), &current) == 0 && current.st_dev == locked.st_dev &&
          current.st_ino == locked.st_ino) {
        Mode = locked.st_mode & 07777;
        return true;
      }
    }
  }

  TFileDescriptor Fd;
  mode_t Mode = 0;

 private:
  bool Fail(int error) {
    Fd.Reset();
    errno = error;
    return false;
  }
};

std::optional<int> ParseInteger(std::string_view s) {
  const char* end = s.data() + s.size();
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint32_t value = 0;
    const auto [stop, error] = std::from_chars(s.data() + 2, end, value, 16);
    if (error != std::errc() || stop != end) return std::nullopt;
    return static_cast<int>(value);
  }
  if (s.starts_with('+') && !s.starts_with("+-")) s.remove_prefix(1);
  int value = 0;
  const auto [stop, error] = std::from_chars(s.data(), end, value, 10);
  if (s.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::string TIniFile::ReadString(std::string_view section, std::string_view ident,
                                 const std::string& def) const {
  std::string data;
  if (!LoadBytes(FFileName, data)) return def;
  if (data.empty() && !FDefaultsFileName.empty() && !LoadBytes(FDefaultsFileName, data)) return def;
  const TContent content = Parse(data);
  const TLocation at = Locate(content.Lines, section, ident);
  if (at.Key < 0) return def;
  const std::string_view raw = Classify(content.Lines[at.Key].Text).Value;
  std::string value = IsValidUtf8(raw) ? std::string(raw) : SjisToUtf8(raw);
  if (value.size() > kMaxStringLength) {
    std::size_t cut = kMaxStringLength;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    value.resize(cut);
  }
  return value;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view ident, int def) const {
  return ParseInteger(ReadString(section, ident, "")).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) {
  const TIniValue one{section, ident, std::string(value)};
  Write({&one, 1});
}

void TIniFile::WriteValues(std::span<const TIniValue> values) {
  try {
    Write(values);
  } catch (const EIniFileException&) {
    if (values.size() <= 1) throw;
    for (const TIniValue& value : values) Write({&value, 1});
  }
}

void TIniFile::Write(std::span<const TIniValue> values) {
  const std::string failure = FFileName + " に書き込めません";
  // A linked file stays linked: its target is replaced, in the target's folder.
  const fs::path target = FollowLinks(FFileName);
  TLockedFile file;
  std::string data;
  if (!file.Open(target) || !ReadAll(file.Fd.Get(), data)) throw EIniFileException(failure);
  // A new file starts as a copy of the defaults it takes over from.
  const bool takesOverDefaults = data.empty() && !FDefaultsFileName.empty();
  if (takesOverDefaults) LoadBytes(FDefaultsFileName, data);
  // Every writer holds the lock while its temporary file exists: any found now is stale.
  const TNumberedTemporaries temporaries(target.filename().string());
  temporaries.RemoveStale(target.parent_path().empty() ? fs::path(".") : target.parent_path());
  TContent content = Parse(data);
  for (const auto& [section, ident, value] : values) {
    const TLocation at = Locate(content.Lines, section, ident);
    std::string line = std::string(ident) + "=" + value;
    if (at.Key >= 0) {
      content.Lines[at.Key].Text = std::move(line);
    } else if (at.Section >= 0) {
      InsertLine(content, at.End + 1, std::move(line));
    } else {
      // A new section goes at the end, after a blank line.
      if (!content.Lines.empty() && !Trim(content.Lines.back().Text).empty())
        InsertLine(content, static_cast<int>(content.Lines.size()), "");
      InsertLine(content, static_cast<int>(content.Lines.size()), "[" + std::string(section) + "]");
      InsertLine(content, static_cast<int>(content.Lines.size()), std::move(line));
    }
  }
  const std::string replacement = Serialize(content);
  // A value the file holds already needs no new file: saving every setting at the end of a run
  // then costs no disk writes when nothing changed.
  if (!takesOverDefaults && replacement == data) return;
  if (ReplaceFileContents(target, replacement, file.Mode, temporaries) != 0)
    throw EIniFileException(failure);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}
