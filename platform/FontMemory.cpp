#include "platform/FontMemory.h"

#include <hb-subset.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FontFaces.h"
#include "platform/XdgFolders.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstLine = "vexmo print fonts 1";

// One font face: "<index>\t<file>".
using TFaceFiles = std::set<std::string>;

struct TMemory {
  std::string Environment;
  std::map<std::string, std::string> Requests;  // request → family
  std::map<std::string, TFaceFiles> Families;
  std::vector<std::string> Folders, CacheFolders;
  std::map<std::string, std::string> Stamps;  // path → what Stamp gives
};

struct TState {
  bool OnlyRemembered = false;
  std::set<std::string> RememberedRequests;
  std::string SomeFace;                     // a remembered face, as in TFaceFiles
  std::map<std::string, std::string> Used;  // request → family
};

TState& State() {
  static TState state;
  return state;
}

// What the configuration's result depends on beyond the files: fontconfig's variables and the
// folders the user's part of the configuration is found in.
std::string EnvironmentKey() {
  std::string key;
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "HOME", "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const char* value = std::getenv(name);
    key += std::string(name) + '=' + (value ? value : "") + ';';
  }
  return key;
}

// A file's or folder's modification time and size, "-" when it is not there.
std::string Stamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ' ' +
         std::to_string(st.st_size);
}

// Each line "<kind>\t<field>..."; fields hold no tab or line break.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::optional<TMemory> ReadMemory() {
  std::ifstream in(FontMemoryFile());
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return std::nullopt;
  TMemory memory;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() == 2 && f[0] == "environment")
      memory.Environment = f[1];
    else if (f.size() == 3 && f[0] == "request")
      memory.Requests[f[1]] = f[2];
    else if (f.size() == 4 && f[0] == "face")
      memory.Families[f[1]].insert(f[2] + '\t' + f[3]);
    else if (f.size() == 2 && f[0] == "folder")
      memory.Folders.push_back(f[1]);
    else if (f.size() == 2 && f[0] == "cache")
      memory.CacheFolders.push_back(f[1]);
    else if (f.size() == 3 && f[0] == "stamp")
      memory.Stamps[f[2]] = f[1];
    else
      return std::nullopt;
  }
  if (memory.Requests.empty() || memory.Families.empty()) return std::nullopt;
  return memory;
}

// The memory as written, or nothing when a name or path would not fit the format.
std::optional<std::string> MemoryText(const TMemory& memory) {
  std::string text = std::string(kFirstLine) + '\n';
  bool fits = true;
  auto line = [&](std::initializer_list<std::string_view> fields) {
    std::string_view separator;
    for (std::string_view field : fields) {
      if (field.find_first_of("\t\n") != std::string_view::npos) fits = false;
      text += separator;
      text += field;
      separator = "\t";
    }
    text += '\n';
  };
  line({"environment", memory.Environment});
  for (const auto& [request, family] : memory.Requests) line({"request", request, family});
  for (const auto& [family, faces] : memory.Families)
    for (const std::string& face : faces) {
      const std::size_t tab = face.find('\t');
      line({"face", family, face.substr(0, tab), face.substr(tab + 1)});
    }
  for (const std::string& folder : memory.Folders) line({"folder", folder});
  for (const std::string& folder : memory.CacheFolders) line({"cache", folder});
  for (const auto& [path, stamp] : memory.Stamps) line({"stamp", stamp, path});
  if (!fits) return std::nullopt;
  return text;
}

std::vector<std::string> Strings(FcStrList* list) {
  std::vector<std::string> strings;
  if (!list) return strings;
  while (const FcChar8* s = FcStrListNext(list))
    strings.emplace_back(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
  return strings;
}

// The faces of `family` in `config`.
TFaceFiles FacesOf(FcConfig* config, const std::string& family) {
  TFaceFiles faces;
  for (const TFontFace& face : FamilyFaces(config, family))
    faces.insert(std::to_string(face.Index) + '\t' + face.File);
  return faces;
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A configuration of the remembered folders alone, read from fontconfig's caches; null unless it
// gives every remembered family exactly the faces the whole configuration gave it.
FcConfig* RememberedConfig(const TMemory& memory) {
  std::string xml = "<fontconfig>";
  for (const std::string& folder : memory.Folders) xml += "<dir>" + XmlText(folder) + "</dir>";
  for (const std::string& folder : memory.CacheFolders)
    xml += "<cachedir>" + XmlText(folder) + "</cachedir>";
  xml += "</fontconfig>";
  FcConfig* config = FcConfigCreate();
  bool same = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                             FcFalse) &&
              FcConfigBuildFonts(config);
  for (auto it = memory.Families.begin(); same && it != memory.Families.end(); ++it)
    same = FacesOf(config, it->first) == it->second;
  if (same) return config;
  FcConfigDestroy(config);
  return nullptr;
}

// Qt lists the installed fonts once and lists them again only when the application's own fonts
// change: the list is renewed by adding a font of one empty glyph, cut from a remembered face,
// and taking it away again.
void RenewQtFontList(const std::string& face) {
  const std::size_t tab = face.find('\t');
  const std::string file = face.substr(tab + 1);
  const unsigned index = static_cast<unsigned>(std::strtoul(face.c_str(), nullptr, 10));
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
  hb_face_t* whole = hb_face_create(blob ? blob : hb_blob_get_empty(), index);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_face_t* empty = input ? hb_subset_or_fail(whole, input) : nullptr;
  hb_blob_t* bytes = empty ? hb_face_reference_blob(empty) : hb_blob_get_empty();
  unsigned length = 0;
  const char* data = hb_blob_get_data(bytes, &length);
  // Should the cut font not load, the whole face is added instead: slower, and still renews the
  // list.
  if (QFontDatabase::addApplicationFontFromData(QByteArray(data, length)) >= 0 ||
      QFontDatabase::addApplicationFont(QString::fromStdString(file)) >= 0)
    QFontDatabase::removeAllApplicationFonts();
  hb_blob_destroy(bytes);
  if (empty) hb_face_destroy(empty);
  if (input) hb_subset_input_destroy(input);
  hb_face_destroy(whole);
  if (blob) hb_blob_destroy(blob);
}

void OpenAllFonts() {
  TState& state = State();
  if (!state.OnlyRemembered) return;
  state.OnlyRemembered = false;
  FcInitReinitialize();
  RenewQtFontList(state.SomeFace);
}

// The files and folders whose change can change what the whole configuration gives: its files
// of rules (and where the user's would be), its font folders and its cache folders.
std::vector<std::string> ConfigurationPaths(FcConfig* config) {
  std::vector<std::string> paths = Strings(FcConfigGetConfigFiles(config));
  for (auto& more : {Strings(FcConfigGetFontDirs(config)), Strings(FcConfigGetCacheDirs(config))})
    paths.insert(paths.end(), more.begin(), more.end());
  const fs::path userConfig = XdgConfigHome(), home = HomeFolder();
  if (!userConfig.empty()) paths.push_back(userConfig / "fontconfig");
  if (!home.empty())
    for (const char* name : {".fonts.conf", ".fonts.conf.d", ".fonts"})
      paths.push_back(home / name);
  return paths;
}

}  // namespace

fs::path FontMemoryFile() {
  return XdgCacheHome() / "quillmoor" / "print-fonts";
}

bool OpenRememberedFonts() {
  if (std::getenv("FONTCONFIG_SYSROOT") || XdgCacheHome().empty()) return false;
  const std::optional<TMemory> memory = ReadMemory();
  if (!memory || memory->Environment != EnvironmentKey()) return false;
  for (const auto& [path, stamp] : memory->Stamps)
    if (Stamp(path) != stamp) return false;
  FcConfig* config = RememberedConfig(*memory);
  if (!config) return false;
  const bool current = FcConfigSetCurrent(config);
  FcConfigDestroy(config);  // the current configuration holds its own reference
  if (!current) return false;
  TState& state = State();
  state.OnlyRemembered = true;
  for (const auto& [request, family] : memory->Requests) state.RememberedRequests.insert(request);
  state.SomeFace = *memory->Families.begin()->second.begin();
  return true;
}

void PrepareFontRequest(const QString& name) {
  const TState& state = State();
  if (state.OnlyRemembered && !state.RememberedRequests.contains(name.toStdString()))
    OpenAllFonts();
}

void PrepareFallbackFonts() {
  OpenAllFonts();
}

void NoteFontUsed(const QString& name, const QString& family) {
  // A request that named no installed family got one through the configuration's rules, which
  // the remembered folders alone would not repeat.
  if (family.compare(name, Qt::CaseInsensitive) == 0 ||
      QFont::substitutes(name).contains(family, Qt::CaseInsensitive))
    State().Used[name.toStdString()] = family.toStdString();
}

void RememberFontsUsed() {
  const TState& state = State();
  if (state.OnlyRemembered || state.Used.empty() || std::getenv("FONTCONFIG_SYSROOT") ||
      XdgCacheHome().empty())
    return;
  FcConfig* config = FcConfigGetCurrent();
  TMemory memory;
  memory.Environment = EnvironmentKey();
  memory.Requests = state.Used;
  std::set<std::string> folders;
  for (const auto& [request, family] : state.Used) {
    TFaceFiles faces = FacesOf(config, family);
    if (faces.empty()) return;  // not a family of the configuration's: nothing to open by name
    for (const std::string& face : faces) {
      const std::string file = face.substr(face.find('\t') + 1);
      folders.insert(fs::path(file).parent_path().string());
      memory.Stamps[file] = Stamp(file);
    }
    memory.Families[family] = std::move(faces);
  }
  memory.Folders.assign(folders.begin(), folders.end());
  memory.CacheFolders = Strings(FcConfigGetCacheDirs(config));
  for (const std::string& path : ConfigurationPaths(config)) memory.Stamps[path] = Stamp(path);
  for (const std::string& folder : memory.Folders) memory.Stamps[folder] = Stamp(folder);

  const std::optional<std::string> text = MemoryText(memory);
  if (!text) return;
  const fs::path file = FontMemoryFile();
  std::ifstream in(file, std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (old == *text) return;
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  ReplaceFileContents(file, *text, 0600, TNumberedTemporaries(file.filename().string()));
}
