#include "platform/PdfWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <QDateTime>
#include <QGlyphRun>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/Encoding.h"
#include "platform/SysUtils.h"

namespace {

// Page content compresses several times over at zlib's fastest level, which keeps compression a
// small part of a long job; the fonts, written once, get the default level.
constexpr int kPageCompression = 1;
constexpr std::size_t kFileBuffer = 1 << 20;

void AppendInt(std::string& out, long long value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

std::string Decimal(long long value) {
  std::string out;
  AppendInt(out, value);
  return out;
}

// At least `width` digits, with leading zeros.
void AppendPadded(std::string& out, long long value, std::size_t width) {
  const std::string digits = Decimal(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

// A number given in hundredths, as PDF writes it: "-12.5", "3".
void AppendHundredths(std::string& out, long long value) {
  if (value < 0) {
    out += '-';
    value = -value;
  }
  AppendInt(out, value / 100);
  if (const int fraction = static_cast<int>(value % 100)) {
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10) out += static_cast<char>('0' + fraction % 10);
  }
}

// Every fractional number of the file goes through here. std::to_chars never consults the locale
// (printf would write "0,12" under a decimal-comma locale, which no reader takes for a number), and
// fixed notation keeps out the exponents that PDF does not have. Trailing zeros are dropped.
void AppendReal(std::string& out, double value, int decimals = 2) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) {
    out += '0';
    return;
  }
  if (std::find(buffer, end, '.') != end) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  const std::string_view text(buffer, end - buffer);
  out += text == "-0" ? "0" : text;
}

void AppendHex(std::string& out, unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

void AppendHex16(std::string& out, unsigned value) {
  AppendHex(out, value, 4);
}

// A character code of an embedded font as a hex string's digits: one byte or two.
void AppendCode(std::string& out, std::uint32_t code) {
  AppendHex(out, code, code < 0x80 ? 2 : 4);
}

// The program of a CMap with the codes of an embedded font: one byte up to 7F, two from 8000 on.
std::string CMapProgram(const std::string& name, const char* ordering, int type,
                        const std::string& body) {
  return "/CIDInit/ProcSet findresource begin 12 dict begin begincmap\n/CIDSystemInfo<</Registry"
         "(Adobe)/Ordering(" +
         std::string(ordering) + ")/Supplement 0>>def\n/CMapName/" + name + " def/CMapType " +
         Decimal(type) + " def\n2 begincodespacerange <00><7F> <8000><FFFF> endcodespacerange\n" +
         body + "endcmap CMapName currentdict/CMap defineresource pop end end\n";
}

// A text string in UTF-16BE with its byte-order mark, as a hex string.
std::string TextString(const QString& text) {
  std::string out = "<FEFF";
  for (const QChar c : text) AppendHex16(out, c.unicode());
  return out + ">";
}

unsigned Get16(const QByteArray& data, qsizetype at) {
  if (at < 0 || at + 2 > data.size()) return 0;
  return static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
}

std::uint32_t Get32(const QByteArray& data, qsizetype at) {
  return static_cast<std::uint32_t>(Get16(data, at)) << 16 | Get16(data, at + 2);
}

void Put16(std::string& data, std::size_t at, unsigned value) {
  data[at] = static_cast<char>(value >> 8);
  data[at + 1] = static_cast<char>(value);
}

void Put32(std::string& data, std::size_t at, std::uint32_t value) {
  Put16(data, at, value >> 16);
  Put16(data, at + 2, value & 0xFFFF);
}

std::uint32_t TableChecksum(const std::string& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j)
      word = word << 8 | (i + j < data.size() ? static_cast<unsigned char>(data[i + j]) : 0);
    sum += word;
  }
  return sum;
}

// The tables a PDF viewer needs of an embedded TrueType font (no character map: glyphs are
// addressed by index).
const char* const kEmbeddedTables[] = {"cvt ", "fpgm", "glyf", "head", "hhea",
                                       "hmtx", "loca", "maxp", "prep"};

// A TrueType font file with the glyph ids of `raw` and the outlines of the glyphs in `used` (with
// the components of composite ones, and .notdef); every other glyph is left empty.
std::string SubsetTrueType(const QRawFont& raw, const std::vector<bool>& used) {
  // Qt hands out copies of the tables: the large ones are taken once.
  std::map<std::string, std::string> tables;
  for (const char* tag : kEmbeddedTables) {
    if (std::strcmp(tag, "glyf") == 0 || std::strcmp(tag, "loca") == 0) continue;
    const QByteArray table = raw.fontTable(tag);
    if (!table.isEmpty()) tables[tag] = table.toStdString();
  }
  const QByteArray head = raw.fontTable("head"), loca = raw.fontTable("loca"),
                   glyf = raw.fontTable("glyf");
  const unsigned count = Get16(raw.fontTable("maxp"), 4);
  const bool longOffsets = Get16(head, 50) == 1;
  auto range = [&](unsigned glyph) {
    const std::uint32_t start = longOffsets ? Get32(loca, 4 * glyph) : 2 * Get16(loca, 2 * glyph);
    const std::uint32_t end =
        longOffsets ? Get32(loca, 4 * (glyph + 1)) : 2 * Get16(loca, 2 * (glyph + 1));
    return end > start && end <= glyf.size() ? std::pair(start, end) : std::pair(0u, 0u);
  };

  std::vector<bool> keep(count);
  std::vector<unsigned> pending = {0};
  for (unsigned glyph = 0; glyph < count && glyph < used.size(); ++glyph)
    if (used[glyph]) pending.push_back(glyph);
  while (!pending.empty()) {
    const unsigned glyph = pending.back();
    pending.pop_back();
    if (glyph >= count || keep[glyph]) continue;
    keep[glyph] = true;
    const auto [start, end] = range(glyph);
    if (end == 0 || static_cast<std::int16_t>(Get16(glyf, start)) >= 0) continue;
    // A composite glyph: flags, glyph index, arguments and transform per component.
    for (qsizetype at = start + 10; at + 4 <= end;) {
      const unsigned flags = Get16(glyf, at);
      pending.push_back(Get16(glyf, at + 2));
      at += 4 + (flags & 0x0001 ? 4 : 2);
      if (flags & 0x0008)
        at += 2;
      else if (flags & 0x0040)
        at += 4;
      else if (flags & 0x0080)
        at += 8;
      if (!(flags & 0x0020)) break;
    }
  }

  std::string newGlyf, newLoca(4 * (count + 1), '\0');
  for (unsigned glyph = 0; glyph < count; ++glyph) {
    Put32(newLoca, 4 * glyph, static_cast<std::uint32_t>(newGlyf.size()));
    if (!keep[glyph]) continue;
    const auto [start, end] = range(glyph);
    newGlyf.append(glyf.constData() + start, end - start);
    newGlyf.resize((newGlyf.size() + 3) & ~std::size_t{3}, '\0');
  }
  Put32(newLoca, 4 * count, static_cast<std::uint32_t>(newGlyf.size()));
  tables["glyf"] = std::move(newGlyf);
  tables["loca"] = std::move(newLoca);
  std::string& newHead = tables["head"];
  Put32(newHead, 8, 0);   // checkSumAdjustment, set below
  Put16(newHead, 50, 1);  // long loca offsets

  const unsigned numTables = static_cast<unsigned>(tables.size());
  unsigned entrySelector = 0;
  while ((2u << entrySelector) <= numTables) ++entrySelector;
  std::string file(12 + 16 * numTables, '\0');
  Put32(file, 0, 0x00010000);
  Put16(file, 4, numTables);
  Put16(file, 6, 16u << entrySelector);
  Put16(file, 8, entrySelector);
  Put16(file, 10, numTables * 16 - (16u << entrySelector));
  std::size_t record = 12, headOffset = 0;
  for (const auto& [tag, data] : tables) {  // std::map: sorted by tag, as the directory must be
    std::memcpy(file.data() + record, tag.data(), 4);
    Put32(file, record + 4, TableChecksum(data));
    Put32(file, record + 8, static_cast<std::uint32_t>(file.size()));
    Put32(file, record + 12, static_cast<std::uint32_t>(data.size()));
    if (tag == "head") headOffset = file.size();
    file += data;
    file.resize((file.size() + 3) & ~std::size_t{3}, '\0');
    record += 16;
  }
  Put32(file, headOffset + 8, 0xB1B0AFBA - TableChecksum(file));
  return file;
}

// A PDF name made of the letters and digits of `text`.
std::string NameOf(const QString& text) {
  std::string name;
  for (const QChar c : text)
    if (c.unicode() < 0x80 && std::isalnum(c.unicode())) name += static_cast<char>(c.unicode());
  return name.empty() ? "Font" : name;
}

}  // namespace

// A font file embedded in the document: the glyphs used so far and their texts.
class TPdfCanvasDevice::TEmbeddedFont {
 public:
  TEmbeddedFont(const QRawFont& raw, std::string key, int number)
      : Raw(raw), Key(std::move(key)), Name("F" + Decimal(number)) {
    const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"),
                     hmtx = raw.fontTable("hmtx");
    // TrueType outlines (a glyph index table; the outlines themselves are taken only when the
    // subset is made, as the table is large).
    Embeddable = !raw.fontTable("loca").isEmpty() && !hmtx.isEmpty() && head.size() >= 54 &&
                 Get16(raw.fontTable("maxp"), 4) > 0;
    UnitsPerEm = std::max(16u, Get16(head, 18));
    const unsigned count = Get16(raw.fontTable("maxp"), 4);
    const unsigned metrics = std::max(1u, Get16(hhea, 34));
    Widths.resize(count);
    for (unsigned glyph = 0; glyph < count; ++glyph)
      Widths[glyph] =
          std::lround(Get16(hmtx, 4 * std::min(glyph, metrics - 1)) * 100000.0 / UnitsPerEm);
    Used.resize(count);
    Codes.resize(count, kNoCode);
    if (count > 0) Use(0, {});  // .notdef takes code 0
  }

  // The glyph's width in the /W array, in hundredths of a thousandth of the em.
  long Width(quint32 glyph) const { return glyph < Widths.size() ? Widths[glyph] : 0; }

  // The glyph's character code in this document, given at its first use: the first 128 glyphs get
  // one byte (most text needs no more, which halves what the pages hold), the others two bytes
  // from 0x8000 on. A document uses at most a few thousand glyphs of a font; should the codes run
  // out, .notdef stands in.
  std::uint32_t Use(quint32 glyph, const QString& text) {
    if (glyph >= Codes.size()) return Codes[0];
    std::uint32_t& code = Codes[glyph];
    if (code != kNoCode) return code;
    if (NextShort < 0x80)
      code = NextShort++;
    else if (NextLong <= 0xFFFF)
      code = NextLong++;
    else
      return Codes[0];
    Used[glyph] = true;
    Entries.push_back({code, glyph, text});
    return code;
  }

  static constexpr std::uint32_t kNoCode = 0xFFFFFFFF;
  struct TEntry {
    std::uint32_t Code;
    quint32 Glyph;
    QString Text;
  };

  QRawFont Raw;
  std::string Key;
  std::string Name;  // resource name
  int Object = 0;    // the Type0 font, when embeddable
  bool Embeddable = false;
  unsigned UnitsPerEm = 1000;
  std::vector<long> Widths;
  std::vector<bool> Used;            // by glyph
  std::vector<std::uint32_t> Codes;  // by glyph
  std::vector<TEntry> Entries;       // in the order of first use
  std::uint32_t NextShort = 0, NextLong = 0x8000;
};

// One character as drawn in one face: its bytes inside a TJ string, and the TJ adjustment that
// takes the font's own advance to the measured whole-pixel one.
struct TPdfCanvasDevice::TFaceGlyph {
  bool Ready = false;
  bool Own = false;
  std::uint8_t Length = 0;
  char Bytes[4];
  int Advance = 0;
  long Adjust = 0;  // hundredths of a thousandth of the font size
};

// A TFont as drawn in the document: its embedded font, size and style.
struct TPdfCanvasDevice::TFace {
  const TFontCache* Cache = nullptr;
  TEmbeddedFont* Font = nullptr;
  int Size = 0;
  bool Bold = false;
  std::vector<TFaceGlyph> Glyphs;
  // What draws the characters the font lacks, from their cells' baseline origin.
  std::unordered_map<unsigned, std::string> Fallbacks;
};

struct TPdfCanvasDevice::TDocument {
  ~TDocument() {
    if (File) std::fclose(File);
    if (ZInit) deflateEnd(&Z);
  }

  void Write(std::string_view data) {
    if (std::fwrite(data.data(), 1, data.size(), File) != data.size()) Failed = true;
    Position += data.size();
  }
  int Reserve() {
    Offsets.push_back(0);
    return static_cast<int>(Offsets.size() - 1);
  }
  void BeginObject(int object) {
    Offsets[object] = Position;
    Write(Decimal(object) + " 0 obj\n");
  }
  void WriteObject(int object, std::string_view body) {
    BeginObject(object);
    Write(body);
    Write("\nendobj\n");
  }
  // A stream object with `data` compressed at `level`.
  void WriteStream(int object, std::string_view dictionary, std::string_view data, int level) {
    deflateReset(&Z);
    deflateParams(&Z, level, Z_DEFAULT_STRATEGY);
    Compressed.resize(deflateBound(&Z, data.size()));
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    Z.avail_in = static_cast<uInt>(data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Compressed.data());
    Z.avail_out = static_cast<uInt>(Compressed.size());
    if (deflate(&Z, Z_FINISH) != Z_STREAM_END) throw EPrinter("PDFのデータを圧縮できません");
    const std::string_view body(Compressed.data(), Compressed.size() - Z.avail_out);
    BeginObject(object);
    std::string head = "<<";
    head += dictionary;
    head += "/Length ";
    AppendInt(head, static_cast<long long>(body.size()));
    head += "/Filter/FlateDecode>>\nstream\n";
    Write(head);
    Write(body);
    Write("\nendstream\nendobj\n");
  }

  std::FILE* File = nullptr;
  std::vector<char> Buffer;
  std::string Title;
  bool Failed = false;
  std::uint64_t Position = 0;
  std::vector<std::uint64_t> Offsets{0};  // by object number
  z_stream Z{};
  bool ZInit = false;
  std::string Compressed;

  int PagesObject = 0, ResourcesObject = 0;
  std::vector<int> PageObjects;
  std::vector<std::unique_ptr<TEmbeddedFont>> Fonts;
  std::string MediaBox;   // "[0 0 w h]"
  std::string PageStart;  // the page's transform from device pixels to points

  std::string Content;  // of the open page
  const TFace* CurrentFace = nullptr;
};

TPdfCanvasDevice::TPdfCanvasDevice() = default;

TPdfCanvasDevice::~TPdfCanvasDevice() = default;

void TPdfCanvasDevice::BeginDocument(int fd, const std::string& title, const QPageLayout& layout,
                                     int dpi) {
  auto doc = std::make_unique<TDocument>();
  // A copy of the descriptor, which closing the stream closes.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  doc->File = copy < 0 ? nullptr : ::fdopen(copy, "wb");
  if (!doc->File) {
    const int error = errno;
    if (copy >= 0) ::close(copy);
    throw EPrinter(std::string("PDFファイルに書き込めません: ") + std::strerror(error));
  }
  doc->Buffer.resize(kFileBuffer);
  std::setvbuf(doc->File, doc->Buffer.data(), _IOFBF, doc->Buffer.size());
  if (deflateInit(&doc->Z, kPageCompression) != Z_OK)
    throw EOutOfMemory("メモリーを確保できません");
  doc->ZInit = true;
  doc->Title = title;
  doc->Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  doc->PagesObject = doc->Reserve();
  doc->ResourcesObject = doc->Reserve();

  const QRectF sheet = layout.fullRectPoints();
  doc->MediaBox = "[0 0 ";
  AppendReal(doc->MediaBox, sheet.width());
  doc->MediaBox += ' ';
  AppendReal(doc->MediaBox, sheet.height());
  doc->MediaBox += ']';
  // Device pixels from the printable area's top-left corner, y downwards, to points.
  const double scale = 72.0 / dpi;
  const QPoint origin = layout.paintRectPixels(dpi).topLeft();
  doc->PageStart = "q ";
  for (const double value :
       {scale, 0.0, 0.0, -scale, origin.x() * scale, sheet.height() - origin.y() * scale}) {
    AppendReal(doc->PageStart, value, 6);
    doc->PageStart += ' ';
  }
  doc->PageStart += "cm\n";
  doc->Content = doc->PageStart;
  Doc = std::move(doc);
  LastFace = nullptr;
  Faces.clear();
}

TPdfCanvasDevice::TDocument& TPdfCanvasDevice::CheckedDocument() {
  if (!Doc) throw EPrinter("キャンバスに描画できません");
  return *Doc;
}

void TPdfCanvasDevice::WritePage() {
  TDocument& doc = *Doc;
  doc.Content += "Q\n";
  const int content = doc.Reserve();
  doc.WriteStream(content, {}, doc.Content, kPageCompression);
  const int page = doc.Reserve();
  doc.PageObjects.push_back(page);
  std::string body = "<</Type/Page/Parent ";
  AppendInt(body, doc.PagesObject);
  body += " 0 R/MediaBox" + doc.MediaBox + "/Resources ";
  AppendInt(body, doc.ResourcesObject);
  body += " 0 R/Contents ";
  AppendInt(body, content);
  body += " 0 R>>";
  doc.WriteObject(page, body);
  doc.Content = doc.PageStart;
  doc.CurrentFace = nullptr;
  if (doc.Failed)
    throw EPrinter("PDFファイルに書き込めません: " + std::string(std::strerror(errno)));
}

void TPdfCanvasDevice::NewPage() {
  CheckedDocument();
  WritePage();
}

void TPdfCanvasDevice::EndDocument() {
  if (!Doc) throw EPrinter("印刷ジョブが開始されていません");
  // The file is closed however this ends.
  struct TClose {
    std::unique_ptr<TDocument>& Doc;
    ~TClose() { Doc.reset(); }
  } close{Doc};
  WritePage();
  TDocument& d = *Doc;

  std::string resources = "<</ProcSet[/PDF/Text]/Font<<";
  for (const auto& font : d.Fonts) {
    if (!font->Embeddable) continue;
    resources += '/' + font->Name + ' ';
    AppendInt(resources, font->Object);
    resources += " 0 R";
    const int cidFont = d.Reserve(), descriptor = d.Reserve(), file = d.Reserve(),
              toUnicode = d.Reserve(), encoding = d.Reserve();
    // A subset's name carries a tag that differs with the glyphs it holds.
    std::uint32_t hash = 2166136261u;
    for (std::size_t glyph = 0; glyph < font->Used.size(); ++glyph)
      if (font->Used[glyph]) hash = (hash ^ static_cast<std::uint32_t>(glyph)) * 16777619u;
    std::string baseName;
    for (int i = 0; i < 6; ++i, hash /= 26) baseName += static_cast<char>('A' + hash % 26);
    baseName += '+' + NameOf(font->Raw.familyName()) + '-' + NameOf(font->Raw.styleName());

    std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + baseName + "/Encoding ";
    AppendInt(type0, encoding);
    type0 += " 0 R/DescendantFonts[";
    AppendInt(type0, cidFont);
    type0 += " 0 R]/ToUnicode ";
    AppendInt(type0, toUnicode);
    type0 += " 0 R>>";
    d.WriteObject(font->Object, type0);

    std::string cid = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + baseName +
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                      "/FontDescriptor ";
    AppendInt(cid, descriptor);
    cid += " 0 R/CIDToGIDMap/Identity/DW 1000/W[";
    // Runs of consecutive glyphs: "first[w1 w2 ...]".
    bool inRun = false;
    for (std::size_t glyph = 0; glyph < font->Used.size(); ++glyph) {
      if (!font->Used[glyph]) {
        if (inRun) cid += "]";
        inRun = false;
        continue;
      }
      if (inRun) {
        cid += ' ';
      } else {
        AppendInt(cid, static_cast<long long>(glyph));
        cid += '[';
        inRun = true;
      }
      AppendHundredths(cid, font->Width(static_cast<quint32>(glyph)));
    }
    cid += inRun ? "]]>>" : "]>>";
    d.WriteObject(cidFont, cid);

    const QByteArray head = font->Raw.fontTable("head");
    auto units = [&](int value) { return std::lround(value * 1000.0 / font->UnitsPerEm); };
    const double pixels = std::max(1.0, font->Raw.pixelSize());
    std::string desc = "<</Type/FontDescriptor/FontName/" + baseName + "/Flags 4/FontBBox[";
    for (int at : {36, 38, 40, 42}) {
      AppendInt(desc, units(static_cast<std::int16_t>(Get16(head, at))));
      desc += at == 42 ? "]" : " ";
    }
    // The horizontal header's ascender and descender: the character cell that text extraction
    // reports, as Qt's own metrics of the line give it.
    const QByteArray hhea = font->Raw.fontTable("hhea");
    desc += "/ItalicAngle 0/Ascent ";
    AppendInt(desc, units(static_cast<std::int16_t>(Get16(hhea, 4))));
    desc += "/Descent ";
    AppendInt(desc, units(static_cast<std::int16_t>(Get16(hhea, 6))));
    desc += "/CapHeight ";
    AppendInt(desc, std::lround(font->Raw.capHeight() / pixels * 1000));
    desc += "/StemV 80/FontFile2 ";
    AppendInt(desc, file);
    desc += " 0 R>>";
    d.WriteObject(descriptor, desc);

    const std::string program = SubsetTrueType(font->Raw, font->Used);
    std::string length1 = "/Length1 ";
    AppendInt(length1, static_cast<long long>(program.size()));
    d.WriteStream(file, length1, program, Z_DEFAULT_COMPRESSION);

    // The codes: to glyph ids (CIDs, the same as glyph ids here) and to the text they stand for.
    std::string cids, texts;
    for (std::size_t at = 0; at < font->Entries.size(); at += 100) {
      const std::size_t end = std::min(at + 100, font->Entries.size());
      std::string block;
      int withText = 0;
      AppendInt(cids, static_cast<long long>(end - at));
      cids += " begincidchar\n";
      for (std::size_t i = at; i < end; ++i) {
        const auto& entry = font->Entries[i];
        cids += '<';
        AppendCode(cids, entry.Code);
        cids += "> ";
        AppendInt(cids, entry.Glyph);
        cids += '\n';
        if (entry.Text.isEmpty()) continue;
        ++withText;
        block += '<';
        AppendCode(block, entry.Code);
        block += "><";
        for (const QChar c : entry.Text) AppendHex16(block, c.unicode());
        block += ">\n";
      }
      cids += "endcidchar\n";
      if (withText == 0) continue;
      AppendInt(texts, withText);
      texts += " beginbfchar\n" + block + "endbfchar\n";
    }
    const std::string cmapName = "Quillmoor-" + font->Name;
    d.WriteStream(encoding,
                  "/Type/CMap/CMapName/" + cmapName +
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>",
                  CMapProgram(cmapName, "Identity", 1, cids), Z_DEFAULT_COMPRESSION);
    const std::string cmap = CMapProgram("Adobe-Identity-UCS", "UCS", 2, texts);
    d.WriteStream(toUnicode, {}, cmap, Z_DEFAULT_COMPRESSION);
  }
  resources += ">>>>";
  d.WriteObject(d.ResourcesObject, resources);

  std::string pages = "<</Type/Pages/Kids[";
  for (const int page : d.PageObjects) {
    AppendInt(pages, page);
    pages += " 0 R ";
  }
  pages += "]/Count ";
  AppendInt(pages, static_cast<long long>(d.PageObjects.size()));
  pages += ">>";
  d.WriteObject(d.PagesObject, pages);

  const int info = d.Reserve(), catalog = d.Reserve();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  std::string created = "D:";
  for (const auto& [value, width] : {std::pair(now.date().year(), 4),
                                     {now.date().month(), 2},
                                     {now.date().day(), 2},
                                     {now.time().hour(), 2},
                                     {now.time().minute(), 2},
                                     {now.time().second(), 2}})
    AppendPadded(created, value, width);
  d.WriteObject(info, "<</Title" + TextString(QString::fromStdString(d.Title)) +
                          "/Producer(Quillmoor)/CreationDate(" + created + "Z)>>");
  std::string root = "<</Type/Catalog/Pages ";
  AppendInt(root, d.PagesObject);
  root += " 0 R>>";
  d.WriteObject(catalog, root);

  const std::uint64_t xref = d.Position;
  std::string table = "xref\n0 ";
  AppendInt(table, static_cast<long long>(d.Offsets.size()));
  table += "\n0000000000 65535 f \n";
  for (std::size_t object = 1; object < d.Offsets.size(); ++object) {
    AppendPadded(table, static_cast<long long>(d.Offsets[object]), 10);
    table += " 00000 n \n";
  }
  table += "trailer\n<</Size ";
  AppendInt(table, static_cast<long long>(d.Offsets.size()));
  table += "/Root ";
  AppendInt(table, catalog);
  table += " 0 R/Info ";
  AppendInt(table, info);
  table += " 0 R>>\nstartxref\n";
  AppendInt(table, static_cast<long long>(xref));
  table += "\n%%EOF\n";
  d.Write(table);

  std::FILE* file = std::exchange(d.File, nullptr);
  const bool closed = std::fclose(file) == 0;
  const int error = errno;
  if (d.Failed || !closed)
    throw EPrinter("PDFファイルに書き込めません: " + std::string(std::strerror(error)));
}

void TPdfCanvasDevice::CloseDocument() {
  Doc.reset();
}

TPdfCanvasDevice::TEmbeddedFont& TPdfCanvasDevice::Embedded(const QRawFont& raw) {
  TDocument& doc = *Doc;
  // The same file in another size or with synthesised bold is the same embedded font.
  const std::string key = raw.familyName().toStdString() + '\x1F' + raw.styleName().toStdString() +
                          '\x1F' + raw.fontTable("head").toStdString();
  for (const auto& font : doc.Fonts)
    if (font->Key == key) return *font;
  auto font = std::make_unique<TEmbeddedFont>(raw, key, static_cast<int>(doc.Fonts.size() + 1));
  if (font->Embeddable) font->Object = doc.Reserve();
  doc.Fonts.push_back(std::move(font));
  return *doc.Fonts.back();
}

TPdfCanvasDevice::TFace& TPdfCanvasDevice::Face(TFontCache& cache) {
  if (LastFace && LastFace->Cache == &cache) return *LastFace;
  for (const auto& face : Faces)
    if (face->Cache == &cache) return *(LastFace = face.get());
  auto face = std::make_unique<TFace>();
  face->Cache = &cache;
  face->Font = &Embedded(cache.Raw);
  face->Size = std::max(1, cache.Font.pixelSize());
  face->Bold = (cache.Key.Style & fsBold) != 0;
  face->Glyphs.resize(0x10000);
  Faces.push_back(std::move(face));
  return *(LastFace = Faces.back().get());
}

void TPdfCanvasDevice::Prepare(TFace& face, TFontCache& cache, unsigned code, TFaceGlyph& glyph) {
  const TGlyph& measured = Glyph(cache, code);
  glyph.Ready = true;
  glyph.Advance = measured.Advance;
  glyph.Own = measured.Own && face.Font->Embeddable;
  if (!glyph.Own) return;
  const std::uint32_t pdfCode = face.Font->Use(measured.Index, CharacterText(code));
  for (int shift = pdfCode < 0x80 ? 0 : 8; shift >= 0; shift -= 8) {
    const unsigned byte = pdfCode >> shift & 0xFF;
    // Inside a literal string: the delimiters, the escape and line ends (which a reader would
    // normalise) are escaped.
    const char c = static_cast<char>(byte);
    switch (c) {
      case '(':
      case ')':
      case '\\':
        glyph.Bytes[glyph.Length++] = '\\';
        glyph.Bytes[glyph.Length++] = c;
        break;
      case '\r':
        glyph.Bytes[glyph.Length++] = '\\';
        glyph.Bytes[glyph.Length++] = 'r';
        break;
      case '\n':
        glyph.Bytes[glyph.Length++] = '\\';
        glyph.Bytes[glyph.Length++] = 'n';
        break;
      default:
        glyph.Bytes[glyph.Length++] = c;
    }
  }
  glyph.Adjust =
      face.Font->Width(measured.Index) - std::lround(measured.Advance * 100000.0 / face.Size);
}

void TPdfCanvasDevice::SelectFace(const TFace& face) {
  TDocument& doc = *Doc;
  if (doc.CurrentFace == &face) return;
  const bool boldChanged = !doc.CurrentFace || doc.CurrentFace->Bold != face.Bold;
  if (face.Font->Embeddable) {
    doc.Content += '/';
    doc.Content += face.Font->Name;
    doc.Content += ' ';
    AppendInt(doc.Content, face.Size);
    doc.Content += " Tf\n";
  }
  if (boldChanged) {
    // No bold face in the font: like Qt, embolden the outlines, here by stroking them with a line
    // of a 24th of the em.
    if (face.Bold) {
      doc.Content += "2 Tr ";
      AppendReal(doc.Content, face.Size / 24.0);
      doc.Content += " w\n";
    } else {
      doc.Content += "0 Tr\n";
    }
  }
  doc.CurrentFace = &face;
}

void TPdfCanvasDevice::TextOut(const TFont& font, int x, int y, std::string_view sjis) {
  TDocument& doc = CheckedDocument();
  TFontCache& cache = Cache(font);
  TFace& face = Face(cache);
  SelectFace(face);
  const int baseline = y + cache.Ascent;
  std::string& out = doc.Content;
  if (!face.Font->Embeddable) {
    int pen = 0;
    ForEachCharacter(sjis, [&](unsigned code) {
      DrawFallback(face, code, x + pen, baseline);
      pen += Glyph(cache, code).Advance;
    });
    return;
  }
  auto begin = [&](int pen) {
    out += "BT 1 0 0 -1 ";
    AppendInt(out, x + pen);
    out += ' ';
    AppendInt(out, baseline);
    out += " Tm[(";
  };
  begin(0);
  int pen = 0;
  ForEachCharacter(sjis, [&](unsigned code) {
    TFaceGlyph& glyph = face.Glyphs[code];
    if (!glyph.Ready) Prepare(face, cache, code, glyph);
    if (glyph.Own) {
      out.append(glyph.Bytes, glyph.Length);
      if (glyph.Adjust != 0) {
        out += ')';
        AppendHundredths(out, glyph.Adjust);
        out += '(';
      }
    } else {
      out += ")]TJ ET\n";
      DrawFallback(face, code, x + pen, baseline);
      begin(pen + glyph.Advance);
    }
    pen += glyph.Advance;
  });
  out += ")]TJ ET\n";
}

void TPdfCanvasDevice::DrawFallback(TFace& face, unsigned code, int x, int baseline) {
  auto [drawn, added] = face.Fallbacks.try_emplace(code);
  if (added) drawn->second = FallbackContent(face, code);
  std::string& out = Doc->Content;
  out += "q 1 0 0 1 ";
  AppendInt(out, x);
  out += ' ';
  AppendInt(out, baseline);
  out += " cm\n";
  out += drawn->second;
  out += "Q\n";
}

std::string TPdfCanvasDevice::FallbackContent(TFace& face, unsigned code) {
  std::string out;
  const QString text = CharacterText(code);
  QTextLayout layout(text, face.Cache->Font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const double ascent = layout.lineAt(0).ascent();
  bool first = true;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    if (!raw.isValid()) continue;  // no font at all for the character: it stays blank
    TEmbeddedFont& font = Embedded(raw);
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size(); ++i) {
      const double gx = positions[i].x(), gy = positions[i].y() - ascent;
      if (font.Embeddable) {
        const std::uint32_t pdfCode = font.Use(indexes[i], first ? text : QString());
        out += '/' + font.Name + ' ';
        AppendReal(out, raw.pixelSize());
        out += " Tf BT 1 0 0 -1 ";
        AppendReal(out, gx);
        out += ' ';
        AppendReal(out, gy);
        out += " Tm<";
        AppendCode(out, pdfCode);
        out += ">Tj ET\n";
      } else {
        // No TrueType outlines to embed: the glyph's outline is painted as a shape.
        const QPainterPath path = raw.pathForGlyph(indexes[i]);
        for (int e = 0; e < path.elementCount(); ++e) {
          const QPainterPath::Element element = path.elementAt(e);
          AppendReal(out, gx + element.x);
          out += ' ';
          AppendReal(out, gy + element.y);
          out += element.isMoveTo() ? " m\n" : element.isLineTo() ? " l\n" : " ";
          if (element.type == QPainterPath::CurveToDataElement &&
              (e + 1 == path.elementCount() ||
               path.elementAt(e + 1).type != QPainterPath::CurveToDataElement))
            out += "c\n";
        }
        if (path.elementCount() > 0) out += face.Bold ? "B\n" : "f\n";
      }
      first = false;
    }
  }
  return out;
}

void TPdfCanvasDevice::Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) {
  TDocument& doc = CheckedDocument();
  std::string& out = doc.Content;
  out += "q ";
  AppendInt(out, pen.Width);
  out += " w 1 g ";
  AppendInt(out, std::min(x1, x2));
  out += ' ';
  AppendInt(out, std::min(y1, y2));
  out += ' ';
  AppendInt(out, std::abs(x2 - x1));
  out += ' ';
  AppendInt(out, std::abs(y2 - y1));
  out += " re B Q\n";
}

TPdfPrintDevice::TPdfPrintDevice(const QPageLayout& layout, int dpi) : Layout(layout), Dpi(dpi) {}

TPdfPrintDevice::~TPdfPrintDevice() = default;

int TPdfPrintDevice::GetDeviceCaps(int index) {
  const QRect area = Layout.paintRectPixels(Dpi);
  switch (index) {
    case HORZRES:
      return area.width();
    case VERTRES:
      return area.height();
    case LOGPIXELSX:
    case LOGPIXELSY:
      return Dpi;
    default:
      return 0;
  }
}

void TPdfPrintDevice::StartDoc(const std::string& title) {
  if (Canvas.InDocument()) throw EPrinter("このプリンターでは既に印刷ジョブが開始されています");
  Title = SjisToUtf8(title);
  Output = OpenOutput(Title);
  try {
    Canvas.BeginDocument(Output, Title, Layout, Dpi);
  } catch (const EPrinter& e) {
    DiscardOutput();
    throw EPrinter("印刷ジョブ「" + Title + "」を開始できません: " + e.Message);
  }
  Pages = 0;
}

void TPdfPrintDevice::StartPage() {
  if (!Canvas.InDocument()) throw EPrinter("印刷ジョブが開始されていません");
  // The document begins with its first page open.
  if (Pages > 0) Canvas.NewPage();
  ++Pages;
}

void TPdfPrintDevice::EndDoc() {
  if (!Canvas.InDocument()) throw EPrinter("印刷ジョブが開始されていません");
  try {
    Canvas.EndDocument();
  } catch (const EPrinter& e) {
    DiscardOutput();
    throw EPrinter("印刷ジョブ「" + Title + "」を書き込めません: " + e.Message);
  }
  const int fd = std::exchange(Output, -1);
  try {
    Deliver(fd, Title);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void TPdfPrintDevice::AbortDoc() {
  Canvas.CloseDocument();
  DiscardOutput();
}

void TPdfPrintDevice::DiscardOutput() noexcept {
  if (Output < 0) return;
  const int fd = std::exchange(Output, -1);
  Discard(fd);
  ::close(fd);
}
