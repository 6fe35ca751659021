/*
 * Collects the glyphs a document uses from one font and writes them out as an embedded font. The
 * constructor reads the metrics tables and decides whether embedding is possible; Use then hands
 * out codes and records each new glyph in Entries, while Width serves the widths. Write belongs
 * after the last Use, since it cuts the subset, the widths and both CMaps from Entries as they
 * stand. Codes, CIDs and glyph indices are three different numberings: Use ties codes to glyphs,
 * and the subset's Cids tie glyphs to CIDs.
 */
#include "pdf/PdfFont.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "pdf/FontSubset.h"
#include "pdf/PdfFile.h"
#include "pdf/PdfSyntax.h"

namespace {

// Reads big-endian, as font tables are stored. A missing or short table reads as 0, so callers
// have to cope with that value.
unsigned Get16(const QByteArray& data, qsizetype at) {
  if (at < 0 || at + 2 > data.size()) return 0;
  return static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
}

// The runs of consecutive CIDs of a /W array: "first[w1 w2 ...]".
std::string WidthRuns(const std::map<unsigned, long>& widths) {
  // Widths are in hundredths, and the map's ascending order is what makes runs visible: {1: 50000,
  // 2: 60000, 5: 100000} becomes "1[500 600]5[1000]". No widths give an empty string.
  std::string runs;
  unsigned next = 0;
  bool inRun = false;
  for (const auto& [cid, width] : widths) {
    if (inRun && cid == next) {
      runs += ' ';
    } else {
      if (inRun) runs += ']';
      AppendInt(runs, cid);
      runs += '[';
      inRun = true;
    }
    AppendHundredths(runs, width);
    next = cid + 1;
  }
  return inRun ? runs + "]" : runs;
}

// The program of a CMap with the codes of an embedded font: one byte up to 7F, two from 8000 on.
std::string CMapProgram(const std::string& name, const char* ordering, int type,
                        const std::string& body) {
  std::string program =
      "/CIDInit/ProcSet findresource begin 12 dict begin begincmap\n/CIDSystemInfo<</Registry"
      "(Adobe)/Ordering(";
  program += ordering;
  program += ")/Supplement 0>>def\n/CMapName/" + name + " def/CMapType ";
  AppendInt(program, type);
  // The first byte tells a code's length: up to 7F it stands alone, from 80 on a second byte
  // follows. Strings mixing both lengths can therefore be split without separators, as long as Use
  // keeps to these ranges.
  program += " def\n2 begincodespacerange <00><7F> <8000><FFFF> endcodespacerange\n" + body +
             "endcmap CMapName currentdict/CMap defineresource pop end end\n";
  return program;
}

}  // namespace

void TPdfFont::AppendCode(std::string& out, std::uint32_t code) {
  // Code 41 (hex) becomes "41" and 8000 becomes "8000"; the digit count has to agree with the code
  // space ranges in CMapProgram.
  AppendHex(out, code, code < 0x80 ? 2 : 4);
}

std::string TPdfFont::KeyOf(const QRawFont& raw) {
  // The unit separator keeps family and style from running together. The head table tells apart
  // fonts that share both names, and the size is left out on purpose so that all sizes share one
  // embedded font.
  return raw.familyName().toStdString() + '\x1F' + raw.styleName().toStdString() + '\x1F' +
         raw.fontTable("head").toStdString();
}

TPdfFont::TPdfFont(const QRawFont& raw, int number)
    : Font(raw), FontKey(KeyOf(raw)), ResourceName("F" + std::to_string(number)) {
  const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"),
                   hmtx = raw.fontTable("hmtx");
  const unsigned count = Get16(raw.fontTable("maxp"), 4);
  const TFontEmbedding embedding =
      head.size() >= 54 && count > 0 ? EmbeddingOf(raw) : TFontEmbedding::None;
  Embedding = embedding != TFontEmbedding::None;
  Whole = embedding == TFontEmbedding::Whole;
  if (!Embedding) return;
  // The lower bound keeps Width and Metrics from dividing by zero when the table holds 0.
  UnitsPerEm = std::max(16u, Get16(head, 18));
  GlyphCount = count;
  // At least 1, because Width subtracts 1 from this unsigned count and would wrap around at 0.
  LongMetrics = std::max(1u, Get16(hhea, 34));
  Hmtx = hmtx;
  Use(0, {});  // .notdef takes code 0
}

long TPdfFont::Width(quint32 glyph) const {
  if (glyph >= GlyphCount) return 0;
  // An hmtx record takes four bytes with the advance first; glyphs past the long records share the
  // last advance. An advance of 1229 at 2048 units per em gives 60010, which is written as 600.1.
  return std::lround(Get16(Hmtx, 4 * std::min(glyph, LongMetrics - 1)) * 100000.0 / UnitsPerEm);
}

// The first 128 glyphs get one byte (most text needs no more, which halves what the pages hold),
// the others two bytes from 0x8000 on.
std::uint32_t TPdfFont::Use(quint32 glyph, const QString& text) {
  if (glyph >= GlyphCount) return 0;  // .notdef's
  // A glyph seen before keeps its code and the text of its first use; a different `text` passed
  // later is ignored.
  const auto [known, added] = Codes.try_emplace(glyph, 0);
  if (!added) return known->second;
  if (NextShort < 0x80) {
    known->second = NextShort++;
  } else if (NextLong <= 0xFFFF) {
    known->second = NextLong++;
  } else {
    // The entry made above is taken back, so that Codes holds no glyph without a code of its own.
    Codes.erase(known);
    return 0;
  }
  Entries.push_back({known->second, glyph, text});
  return known->second;
}

std::string TPdfFont::Metrics() const {
  const QByteArray head = Font.fontTable("head");
  // PDF wants thousandths of the em: -200 units at 2048 per em become -98.
  auto units = [&](int value) { return std::lround(value * 1000.0 / UnitsPerEm); };
  // The cap height comes in pixels at the font's size, so it is divided by that size; the floor of
  // 1 rules out a division by zero.
  const double pixels = std::max(1.0, Font.pixelSize());
  std::string desc = "/FontBBox[";
  for (int at : {36, 38, 40, 42}) {
    // The box's edges can be negative, hence the cast to a signed 16-bit value.
    AppendInt(desc, units(static_cast<std::int16_t>(Get16(head, at))));
    desc += at == 42 ? "]" : " ";
  }
  // The horizontal header's ascender and descender: the character cell that text extraction
  // reports, as Qt's own metrics of the line give it.
  const QByteArray hhea = Font.fontTable("hhea");
  desc += "/ItalicAngle 0/Ascent ";
  AppendInt(desc, units(static_cast<std::int16_t>(Get16(hhea, 4))));
  desc += "/Descent ";
  AppendInt(desc, units(static_cast<std::int16_t>(Get16(hhea, 6))));
  desc += "/CapHeight ";
  AppendInt(desc, std::lround(Font.capHeight() / pixels * 1000));
  desc += "/StemV 80";
  return desc;
}

std::pair<std::string, std::string> TPdfFont::CodeMaps(
    const std::function<unsigned(quint32)>& cidOf) const {
  std::string cids, texts;
  // A CMap block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50.
  for (std::size_t at = 0; at < Entries.size(); at += 100) {
    const std::size_t end = std::min(at + 100, Entries.size());
    std::string block;
    int withText = 0;
    AppendInt(cids, static_cast<long long>(end - at));
    cids += " begincidchar\n";
    for (std::size_t i = at; i < end; ++i) {
      const auto& entry = Entries[i];
      cids += '<';
      AppendCode(cids, entry.Code);
      cids += "> ";
      AppendInt(cids, cidOf(entry.Glyph));
      cids += '\n';
      if (entry.Text.isEmpty()) continue;
      ++withText;
      block += '<';
      AppendCode(block, entry.Code);
      block += "><";
      // Written as UTF-16 units: a ligature's text takes several, and a character beyond the basic
      // plane takes two.
      for (const QChar c : entry.Text) AppendHex(block, c.unicode(), 4);
      block += ">\n";
    }
    cids += "endcidchar\n";
    // The count stands before the block, so the block is gathered first; one with no text is left
    // out entirely.
    if (withText == 0) continue;
    AppendInt(texts, withText);
    texts += " beginbfchar\n" + block + "endbfchar\n";
  }
  return {cids, texts};
}

void TPdfFont::Write(TPdfFile& file, int object) const {
  // Reserved together up front, because the objects below refer to one another before they are
  // written.
  const int cidFont = file.Reserve(), descriptor = file.Reserve(), program = file.Reserve(),
            toUnicode = file.Reserve(), encoding = file.Reserve();
  std::vector<quint32> glyphs;
  for (const auto& entry : Entries) glyphs.push_back(entry.Glyph);
  // Done before the first object is written, so a font that cannot be read raises without leaving
  // part of itself in the file.
  TFontProgram subset = SubsetFont(Font, glyphs, Whole);
  const bool cff = subset.Outlines == TFontOutlines::Cff;
  auto cidOf = [&](quint32 glyph) {
    const auto found = subset.Cids.find(glyph);
    return found == subset.Cids.end() ? 0u : found->second;
  };

  // A subset's name carries a tag that differs with the glyphs it holds.
  std::string baseName;
  if (!Whole) {
    std::uint32_t hash = 2166136261u;
    for (const auto& entry : Entries) hash = (hash ^ entry.Glyph) * 16777619u;
    // Six base-26 digits, lowest first: a hash of 27 would give "BBAAAA".
    for (int i = 0; i < 6; ++i, hash /= 26) baseName += static_cast<char>('A' + hash % 26);
    baseName += '+';
  }
  baseName += NameOf(Font.familyName()) + '-' + NameOf(Font.styleName());

  std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + baseName + "/Encoding ";
  AppendInt(type0, encoding);
  type0 += " 0 R/DescendantFonts[";
  AppendInt(type0, cidFont);
  type0 += " 0 R]/ToUnicode ";
  AppendInt(type0, toUnicode);
  type0 += " 0 R>>";
  file.WriteObject(object, std::move(type0));

  std::string cid = std::string("<</Type/Font/Subtype/") + (cff ? "CIDFontType0" : "CIDFontType2") +
                    "/BaseFont/" + baseName +
                    "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                    "/FontDescriptor ";
  AppendInt(cid, descriptor);
  // With TrueType outlines the identity map makes a CID the glyph index in the embedded program.
  // CFF carries its own CIDs and takes no such entry.
  cid += cff ? " 0 R/DW 1000/W[" : " 0 R/CIDToGIDMap/Identity/DW 1000/W[";
  std::map<unsigned, long> widths;
  for (const auto& entry : Entries) widths[cidOf(entry.Glyph)] = Width(entry.Glyph);
  cid += WidthRuns(widths) + "]>>";
  file.WriteObject(cidFont, std::move(cid));

  std::string desc = "<</Type/FontDescriptor/FontName/" + baseName + "/Flags 4";
  desc += Metrics();
  desc += cff ? "/FontFile3 " : "/FontFile2 ";
  AppendInt(desc, program);
  desc += " 0 R>>";
  file.WriteObject(descriptor, std::move(desc));

  std::string programDictionary = cff ? "/Subtype/CIDFontType0C" : "/Length1 ";
  // The uncompressed size, read before the data is moved away below.
  if (!cff) AppendInt(programDictionary, static_cast<long long>(subset.Data.size()));
  file.WriteStream(program, std::move(programDictionary), std::move(subset.Data),
                   TPdfFile::kDefaultCompression);

  auto [cids, texts] = CodeMaps(cidOf);
  const std::string cmapName = "Quillmoor-" + ResourceName;
  file.WriteStream(encoding,
                   "/Type/CMap/CMapName/" + cmapName +
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>",
                   CMapProgram(cmapName, "Identity", 1, cids), TPdfFile::kDefaultCompression);
  file.WriteStream(toUnicode, {}, CMapProgram("Adobe-Identity-UCS", "UCS", 2, texts),
                   TPdfFile::kDefaultCompression);
}
