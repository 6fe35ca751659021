#include "pdf/FontSubset.h"

#include <fcntl.h>
#include <hb-subset.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>

#include "platform/FileDescriptor.h"
#include "platform/FontFaces.h"
#include "platform/SysUtils.h"

namespace {

template <typename T, void (*Destroy)(T*)>
struct THbDeleter {
  void operator()(T* object) const { Destroy(object); }
};
template <typename T, void (*Destroy)(T*)>
using THbPtr = std::unique_ptr<T, THbDeleter<T, Destroy>>;
using TBlob = THbPtr<hb_blob_t, hb_blob_destroy>;
using TFace = THbPtr<hb_face_t, hb_face_destroy>;
using TInput = THbPtr<hb_subset_input_t, hb_subset_input_destroy>;
using TPlan = THbPtr<hb_subset_plan_t, hb_subset_plan_destroy>;

unsigned Get16(const QByteArray& data, qsizetype at) {
  if (at < 0 || at + 2 > data.size()) return 0;
  return static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
}

unsigned Byte(const std::string& data, std::size_t at) {
  return at < data.size() ? static_cast<unsigned char>(data[at]) : 0;
}

unsigned Card16(const std::string& data, std::size_t at) {
  return Byte(data, at) << 8 | Byte(data, at + 1);
}

// The tables of each kind of outlines that a PDF reader draws from; everything else (character
// maps, layout, names) stays out of the subset.
const char* const kTrueTypeTables[] = {"glyf", "loca", "head", "hhea", "hmtx",
                                       "maxp", "cvt ", "fpgm", "prep"};
const char* const kCffTables[] = {"CFF ", "head", "hhea", "hmtx", "maxp"};

hb_tag_t Tag(const char* name) {
  return HB_TAG(name[0], name[1], name[2], name[3]);
}

bool SameBytes(hb_blob_t* blob, const QByteArray& bytes) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  return length == static_cast<unsigned>(bytes.size()) &&
         std::equal(data, data + length, bytes.constData());
}

// The font file `path` mapped into memory, its face `index` listing only the tables of either kind
// of outlines: the others (character maps, layout) stay out of a subset without the subsetter
// reading them. The mapping is private, so only the page of the rewritten table directory is
// copied. Null when the file cannot be mapped or read as a font.
TBlob OutlineFile(const char* path, unsigned index) {
  const TFileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat status;
  if (!fd || ::fstat(fd.Get(), &status) != 0 || status.st_size < 12 ||
      static_cast<unsigned long long>(status.st_size) > std::numeric_limits<unsigned>::max())
    return nullptr;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* map =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_NORESERVE, fd.Get(), 0);
  if (map == MAP_FAILED) return nullptr;
  struct TMapping {
    void* Data;
    std::size_t Size;
  };
  TBlob blob(hb_blob_create(static_cast<const char*>(map), static_cast<unsigned>(size),
                            HB_MEMORY_MODE_READONLY, new TMapping{map, size}, [](void* mapping) {
                              const auto* m = static_cast<TMapping*>(mapping);
                              ::munmap(m->Data, m->Size);
                              delete m;
                            }));
  auto* bytes = static_cast<unsigned char*>(map);
  auto get16 = [&](std::size_t at) { return at + 2 <= size ? bytes[at] << 8 | bytes[at + 1] : 0; };
  auto get32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(get16(at)) << 16 | static_cast<std::uint32_t>(get16(at + 2));
  };
  auto put16 = [&](std::size_t at, unsigned value) {
    bytes[at] = static_cast<unsigned char>(value >> 8);
    bytes[at + 1] = static_cast<unsigned char>(value);
  };
  const std::size_t directory = get32(0) == Tag("ttcf") ? get32(12 + 4 * std::size_t{index}) : 0;
  const unsigned count = get16(directory + 4);
  if (directory + 12 + 16 * std::size_t{count} > size) return nullptr;
  unsigned kept = 0;
  for (unsigned table = 0; table < count; ++table) {
    unsigned char* record = bytes + directory + 12 + 16 * table;
    const hb_tag_t tag = get32(record - bytes);
    const auto wanted = [&](const char* name) { return Tag(name) == tag; };
    if (std::none_of(std::begin(kTrueTypeTables), std::end(kTrueTypeTables), wanted) &&
        std::none_of(std::begin(kCffTables), std::end(kCffTables), wanted))
      continue;
    std::memmove(bytes + directory + 12 + 16 * kept++, record, 16);
  }
  // The directory's search fields, for readers that use them.
  unsigned power = 1, log = 0;
  while (power * 2 <= kept) power *= 2, ++log;
  put16(directory + 4, kept);
  put16(directory + 6, 16 * power);
  put16(directory + 8, log);
  put16(directory + 10, 16 * (kept - power));
  return blob;
}

// The face of `raw` read straight from its font file (see OutlineFile) rather than from Qt's
// copies of its tables: a subset then touches only the glyphs it takes. Null for a font without a
// file of its own (one loaded from memory) or when no file's face is the very face Qt uses, which
// the header table (with the font's checksum and dates) tells. Found once per face and kept.
hb_face_t* FileFace(const QRawFont& raw) {
  static std::map<std::string, TFace> faces;
  const QByteArray family = raw.familyName().toUtf8(), head = raw.fontTable("head");
  const std::string key =
      family.toStdString() + '\x1F' + raw.styleName().toStdString() + '\x1F' + head.toStdString();
  const auto [known, added] = faces.try_emplace(key);
  if (!added) return known->second.get();
  if (head.isEmpty()) return nullptr;
  for (const TFontFace& file : FamilyFaces(nullptr, family.toStdString())) {
    const auto index = static_cast<unsigned>(file.Index);
    TBlob blob(OutlineFile(file.File.c_str(), index));
    if (!blob) continue;
    TFace face(hb_face_create(blob.get(), index));
    if (SameBytes(TBlob(hb_face_reference_table(face.get(), Tag("head"))).get(), head)) {
      known->second = std::move(face);
      break;
    }
  }
  return known->second.get();
}

// Whether the face has the table, without copying it where the face has a file.
bool HasTable(const QRawFont& raw, const char* name) {
  if (hb_face_t* face = FileFace(raw))
    return hb_blob_get_length(TBlob(hb_face_reference_table(face, Tag(name))).get()) > 0;
  return !raw.fontTable(name).isEmpty();
}

// A face of HarfBuzz's made of Qt's copies of the tables.
TFace FaceOf(const QRawFont& raw, TFontOutlines outlines) {
  // The builder refers to the tables (which outlive it) until it writes them into one file of its
  // own.
  std::vector<QByteArray> tables;
  TFace builder(hb_face_builder_create());
  auto add = [&](const char* name) {
    tables.push_back(raw.fontTable(name));
    const QByteArray& table = tables.back();
    if (table.isEmpty()) return;
    TBlob blob(hb_blob_create(table.constData(), static_cast<unsigned>(table.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    hb_face_builder_add_table(builder.get(), Tag(name), blob.get());
  };
  tables.reserve(std::max(std::size(kTrueTypeTables), std::size(kCffTables)));
  if (outlines == TFontOutlines::TrueType)
    for (const char* name : kTrueTypeTables) add(name);
  else
    for (const char* name : kCffTables) add(name);
  TBlob file(hb_face_reference_blob(builder.get()));
  return TFace(hb_face_create(file.get(), 0));
}

std::string BlobData(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  return std::string(data ? data : "", data ? length : 0);
}

// The offsets of an INDEX's items, and where the INDEX ends.
struct TCffIndex {
  std::vector<std::size_t> Starts;  // one more than the items: the last is the end
  std::size_t End = 0;
};

TCffIndex ReadIndex(const std::string& cff, std::size_t at) {
  TCffIndex index;
  const unsigned count = Card16(cff, at);
  if (count == 0) {
    index.End = at + 2;
    return index;
  }
  const unsigned offSize = Byte(cff, at + 2);
  const std::size_t offsets = at + 3, data = offsets + (count + 1) * offSize - 1;
  for (unsigned i = 0; i <= count; ++i) {
    std::size_t offset = 0;
    for (unsigned b = 0; b < offSize; ++b)
      offset = offset << 8 | Byte(cff, offsets + i * offSize + b);
    index.Starts.push_back(data + offset);
  }
  index.End = index.Starts.back();
  return index;
}

// The operands of the Top DICT's operators this reader needs: charset (15), CharStrings (17) and
// whether ROS (12 30) makes the font CID-keyed.
struct TTopDict {
  long Charset = 0, CharStrings = 0;
  bool CidKeyed = false;
};

TTopDict ReadTopDict(const std::string& cff, std::size_t at, std::size_t end) {
  TTopDict dict;
  std::vector<long> operands;
  while (at < end) {
    const unsigned b0 = Byte(cff, at);
    if (b0 <= 21) {
      const unsigned op = b0 == 12 ? 1200 + Byte(cff, at + 1) : b0;
      at += b0 == 12 ? 2 : 1;
      if (op == 15 && !operands.empty()) dict.Charset = operands.back();
      if (op == 17 && !operands.empty()) dict.CharStrings = operands.back();
      if (op == 1230) dict.CidKeyed = true;
      operands.clear();
    } else if (b0 == 28) {
      operands.push_back(static_cast<std::int16_t>(Card16(cff, at + 1)));
      at += 3;
    } else if (b0 == 29) {
      operands.push_back(
          static_cast<std::int32_t>(Card16(cff, at + 1) << 16 | Card16(cff, at + 3)));
      at += 5;
    } else if (b0 == 30) {  // a real: nibbles up to the end mark 0xF
      do ++at;
      while (at < end && (Byte(cff, at) & 0x0F) != 0x0F && (Byte(cff, at) >> 4) != 0x0F);
      ++at;
      operands.push_back(0);
    } else if (b0 >= 32 && b0 <= 246) {
      operands.push_back(static_cast<long>(b0) - 139);
      at += 1;
    } else if (b0 >= 247 && b0 <= 250) {
      operands.push_back((static_cast<long>(b0) - 247) * 256 + Byte(cff, at + 1) + 108);
      at += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      operands.push_back(-(static_cast<long>(b0) - 251) * 256 - Byte(cff, at + 1) - 108);
      at += 2;
    } else {
      break;
    }
  }
  return dict;
}

}  // namespace

std::vector<unsigned> CffGlyphCids(const std::string& cff) {
  if (cff.size() < 4) return {};
  const TCffIndex names = ReadIndex(cff, Byte(cff, 2));
  const TCffIndex top = ReadIndex(cff, names.End);
  if (top.Starts.size() < 2 || top.Starts[1] > cff.size()) return {};
  const TTopDict dict = ReadTopDict(cff, top.Starts[0], top.Starts[1]);
  if (dict.CharStrings <= 0) return {};
  const std::size_t count = ReadIndex(cff, dict.CharStrings).Starts.size();
  const unsigned glyphs = count > 0 ? static_cast<unsigned>(count - 1) : 0;
  std::vector<unsigned> cids(glyphs);
  for (unsigned glyph = 0; glyph < glyphs; ++glyph) cids[glyph] = glyph;
  if (!dict.CidKeyed) return cids;
  // A CID-keyed font's charset gives each glyph after .notdef its CID.
  std::size_t at = static_cast<std::size_t>(dict.Charset);
  const unsigned format = Byte(cff, at++);
  unsigned glyph = 1;
  if (format == 0) {
    for (; glyph < glyphs; ++glyph, at += 2) cids[glyph] = Card16(cff, at);
  } else if (format == 1 || format == 2) {
    while (glyph < glyphs && at < cff.size()) {
      const unsigned first = Card16(cff, at);
      const unsigned left = format == 1 ? Byte(cff, at + 2) : Card16(cff, at + 2);
      at += format == 1 ? 3 : 4;
      for (unsigned i = 0; i <= left && glyph < glyphs; ++i) cids[glyph++] = first + i;
    }
  } else {
    return {};
  }
  return cids;
}

TFontOutlines OutlinesOf(const QRawFont& raw) {
  // Qt hands out tables only as copies, and the outlines are most of a font (7 MB of a Japanese
  // one): TrueType outlines are told by the small tables that go with them, the glyph index
  // ("loca") and version 1.0 of the glyph count ("maxp"), which CFF fonts give as 0.5.
  const QByteArray maxp = raw.fontTable("maxp");
  const bool trueTypeCount = Get16(maxp, 0) == 1 && Get16(maxp, 2) == 0;
  if (trueTypeCount && HasTable(raw, "loca")) return TFontOutlines::TrueType;
  if (HasTable(raw, "CFF ")) return TFontOutlines::Cff;
  return TFontOutlines::None;
}

TFontEmbedding EmbeddingOf(const QRawFont& raw) {
  if (OutlinesOf(raw) == TFontOutlines::None || !HasTable(raw, "hmtx")) return TFontEmbedding::None;
  const QByteArray os2 = raw.fontTable("OS/2");
  const unsigned fsType = Get16(os2, 8);
  const bool permitted = (fsType & 0x000C) != 0;  // print and preview, or editable
  if (!permitted && (fsType & 0x0002)) return TFontEmbedding::None;  // restricted licence
  if (fsType & 0x0200) return TFontEmbedding::None;                  // bitmaps only
  return fsType & 0x0100 ? TFontEmbedding::Whole : TFontEmbedding::Subset;
}

TFontProgram SubsetFont(const QRawFont& raw, const std::vector<quint32>& glyphs, bool whole) {
  TFontProgram program;
  program.Outlines = OutlinesOf(raw);
  if (program.Outlines == TFontOutlines::None)
    throw EPrinter("フォント " + raw.familyName().toStdString() +
                   " には埋め込める字形がありません");
  // A whole font is made of the tables the outlines need, from Qt's copies; a subset is cut
  // straight from the font file where there is one.
  hb_face_t* file = whole ? nullptr : FileFace(raw);
  TFace face = file ? TFace(hb_face_reference(file)) : FaceOf(raw, program.Outlines);
  TFace result;
  TPlan plan;
  if (whole) {
    result.reset(hb_face_reference(face.get()));
  } else {
    TInput input(hb_subset_input_create_or_fail());
    if (!input) throw EOutOfMemory("メモリーを確保できません");
    hb_set_t* kept = hb_subset_input_glyph_set(input.get());
    hb_set_add(kept, 0);
    for (const quint32 glyph : glyphs) hb_set_add(kept, glyph);
    plan.reset(hb_subset_plan_create_or_fail(face.get(), input.get()));
    if (plan) result.reset(hb_subset_plan_execute_or_fail(plan.get()));
    if (!result)
      throw EPrinter("フォント " + raw.familyName().toStdString() + " の部分集合を作成できません");
  }
  auto newGlyph = [&](quint32 glyph) -> unsigned {
    if (!plan) return glyph;
    const hb_codepoint_t mapped =
        hb_map_get(hb_subset_plan_old_to_new_glyph_mapping(plan.get()), glyph);
    return mapped == HB_MAP_VALUE_INVALID ? 0 : mapped;
  };

  if (program.Outlines == TFontOutlines::TrueType) {
    // The glyph ids of the subset are its CIDs (CIDToGIDMap Identity).
    program.Data = BlobData(TBlob(hb_face_reference_blob(result.get())).get());
    for (const quint32 glyph : glyphs) program.Cids[glyph] = newGlyph(glyph);
  } else {
    program.Data = BlobData(TBlob(hb_face_reference_table(result.get(), Tag("CFF "))).get());
    const std::vector<unsigned> cids = CffGlyphCids(program.Data);
    if (cids.empty())
      throw EPrinter("フォント " + raw.familyName().toStdString() + " のCFFテーブルを読めません");
    for (const quint32 glyph : glyphs) {
      const unsigned index = newGlyph(glyph);
      program.Cids[glyph] = index < cids.size() ? cids[index] : 0;
    }
  }
  if (program.Data.empty())
    throw EPrinter("フォント " + raw.familyName().toStdString() + " の部分集合を作成できません");
  return program;
}
