// An embedded font's objects, read back: the codes of its glyphs (one byte for the first 128, two
// bytes after) and their text, the widths, and a font program that draws each code's glyph. The
// font comes from its file (the subset is cut from the file that fontconfig names) or from memory
// (from Qt's copies of its tables), or whole where its licence forbids subsetting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "pdf/FontSubset.h"
#include "pdf/PdfFile.h"
#include "pdf/PdfFont.h"
#include "platform/FontFaces.h"
#include "tests/pdf/PdfReader.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

// Every character of the test font: printable ASCII, then the Greek letters.
QString Characters() {
  QString text;
  for (char16_t c = 0x20; c < 0x7F; ++c) text += QChar(c);
  for (char16_t c = 0x391; c <= 0x3C9; ++c)
    if (c != 0x3A2 && (c <= 0x3A9 || c >= 0x3B1) && c != 0x3C2) text += QChar(c);
  return text;
}

// The font at a pixel size of its em's units: Qt's advances are then the font's own.
QRawFont FontUnits() {
  QRawFont units = TestRawFont(16);
  units.setPixelSize(units.unitsPerEm());
  return units;
}

// The advance of `c` in thousandths of the em, to the hundredth, as a PDF number.
std::string ExpectedWidth(const QRawFont& units, QChar c) {
  const QList<quint32> glyph = units.glyphIndexesForString(QString(c));
  const double advance = units.advancesForGlyphIndexes(glyph)[0].x();
  const long long hundredths = std::llround(advance * 100000 / units.unitsPerEm());
  std::string text = std::to_string(hundredths / 100) + "." + char('0' + hundredths / 10 % 10) +
                     char('0' + hundredths % 10);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string Hex(unsigned value, int digits) {
  return QString("%1").arg(value, digits, 16, QChar('0')).toUpper().toStdString();
}

unsigned Get16(const std::string& data, std::size_t at) {
  return static_cast<unsigned char>(data.at(at)) << 8 | static_cast<unsigned char>(data.at(at + 1));
}

// The tables of a TrueType file by their tags.
std::map<std::string, std::string> Tables(const std::string& font) {
  std::map<std::string, std::string> tables;
  for (unsigned table = 0; table < Get16(font, 4); ++table) {
    const std::size_t record = 12 + 16 * table;
    const std::size_t offset = Get16(font, record + 8) << 16 | Get16(font, record + 10);
    const std::size_t length = Get16(font, record + 12) << 16 | Get16(font, record + 14);
    tables[font.substr(record, 4)] = font.substr(offset, length);
  }
  return tables;
}

// The glyph's record in the glyf table, without the padding after it.
std::string GlyphData(const std::map<std::string, std::string>& tables, unsigned glyph) {
  const std::string& loca = tables.at("loca");
  const bool longOffsets = Get16(tables.at("head"), 50) != 0;
  auto offset = [&](unsigned index) -> std::size_t {
    if (!longOffsets) return 2 * std::size_t{Get16(loca, 2 * index)};
    return std::size_t{Get16(loca, 4 * index)} << 16 | Get16(loca, 4 * index + 2);
  };
  std::string data = tables.at("glyf").substr(offset(glyph), offset(glyph + 1) - offset(glyph));
  if (data.size() >= 10 && static_cast<std::int16_t>(Get16(data, 0)) >= 0) {
    // A simple glyph ends after its instructions, flags and coordinates: cut at the last point.
    const unsigned contours = Get16(data, 0);
    const unsigned points = Get16(data, 10 + 2 * (contours - 1)) + 1;
    std::size_t at = 10 + 2 * contours;
    at += 2 + Get16(data, at);
    std::size_t xBytes = 0, yBytes = 0;
    for (unsigned point = 0; point < points; ++at) {
      const unsigned flags = static_cast<unsigned char>(data.at(at));
      unsigned repeat = 1;
      if (flags & 0x08) repeat += static_cast<unsigned char>(data.at(++at));
      xBytes += repeat * (flags & 0x02 ? 1 : flags & 0x10 ? 0 : 2);
      yBytes += repeat * (flags & 0x04 ? 1 : flags & 0x20 ? 0 : 2);
      point += repeat;
    }
    data.resize(at + xBytes + yBytes);
  }
  return data;
}

// The glyph's advance in the font's units.
unsigned Advance(const std::map<std::string, std::string>& tables, unsigned glyph) {
  const unsigned metrics = Get16(tables.at("hhea"), 34);
  return Get16(tables.at("hmtx"), 4 * std::min(glyph, metrics - 1));
}

struct TSourceCase {
  const char* Name;
  const char* Word;  // null: the font file; else a variant in memory with this word in its family
  unsigned FsType;
};

QRawFont RawOf(const TSourceCase& source, double pixelSize) {
  if (!source.Word) return TestRawFont(pixelSize);
  return QRawFont(FontVariant(source.Word, source.FsType), pixelSize, QFont::PreferNoHinting);
}

class PdfFontTest : public testing::TestWithParam<TSourceCase> {
 protected:
  struct TUse {
    QChar Char;
    quint32 Glyph;
    std::uint32_t Code;
  };

  void SetUp() override {
    const TSourceCase& source = GetParam();
    Whole = source.FsType & 0x0100;
    Raw = RawOf(source, 58);
    ASSERT_TRUE(Raw.isValid());
    // The file's face is found through fontconfig by its family; a face in memory has no file.
    std::vector<std::string> files;
    for (const TFontFace& face : FamilyFaces(nullptr, Raw.familyName().toStdString()))
      files.push_back(face.File);
    if (source.Word)
      ASSERT_THAT(files, testing::Not(testing::Contains(TestFontPath())));
    else
      ASSERT_THAT(files, testing::ElementsAre(TestFontPath()));

    Font = std::make_unique<TPdfFont>(Raw, 3);
    ASSERT_TRUE(Font->Embeddable());
    // The digits are left out: a subset then numbers the glyphs after them anew.
    for (const QChar c : Characters()) {
      if (c.isDigit()) continue;
      const quint32 glyph = Raw.glyphIndexesForString(QString(c)).value(0);
      ASSERT_NE(glyph, 0u) << "the font has " << QString(c).toStdString();
      Used.push_back({c, glyph, Font->Use(glyph, QString(c))});
    }
    const TMemoryFile memory;
    {
      TPdfFile file(memory.Fd(), TPdfWriting::Inline);
      const int catalog = file.Reserve();
      Object = file.Reserve();
      Font->Write(file, Object);
      file.WriteObject(catalog, "<</Type/Catalog>>");
      file.Finish(catalog, catalog);
    }
    Pdf = ReadPdf(memory.Bytes());
    View = ReadFont(Pdf, Object);
  }

  bool Whole = false;
  QRawFont Raw;
  std::unique_ptr<TPdfFont> Font;
  std::vector<TUse> Used;
  int Object = 0;
  TPdfDocument Pdf;
  TPdfFontView View;
};

// Codes go to the glyphs in the order of their first use: 01 to 7F, then 8000 on (00 is .notdef's);
// each is written with two or four hex digits, its width in the code space, in both CMaps.
TEST_P(PdfFontTest, EachGlyphHasACodeOfItsRangesWidthAndItsText) {
  ASSERT_GT(Used.size(), 128u);
  for (std::size_t i = 0; i < Used.size(); ++i)
    EXPECT_EQ(Used[i].Code, i < 127 ? i + 1 : 0x8000 + i - 127) << i;
  EXPECT_EQ(Font->Use(Used[40].Glyph, "again"), Used[40].Code) << "a glyph keeps its code";

  ExpectCodesFitTheCodeSpace(View.Encoding);
  ExpectCodesFitTheCodeSpace(View.ToUnicode);
  EXPECT_EQ(View.CidOf.size(), Used.size() + 1);
  EXPECT_EQ(View.CidOf.at(0), 0u) << ".notdef";
  EXPECT_EQ(View.TextOf.size(), Used.size()) << ".notdef stands for no text";
  std::map<std::string, std::string> written;  // the text map's entries as written
  for (const auto& [code, text] : View.ToUnicode.BfChars) written[code] = text.Written;
  for (const TUse& use : Used) {
    const std::string code = Hex(use.Code, use.Code < 0x80 ? 2 : 4);
    EXPECT_EQ(written[code], Hex(use.Char.unicode(), 4)) << "code " << code;
    EXPECT_EQ(View.TextOf[use.Code], QString(use.Char)) << "code " << code;
  }
}

// The /W widths are the font's advances in thousandths of the em, to the hundredth.
TEST_P(PdfFontTest, WidthsAreTheFontsAdvances) {
  const QRawFont units = FontUnits();
  for (const TUse& use : Used) {
    SCOPED_TRACE(QString(use.Char).toStdString());
    const unsigned cid = View.CidOf.at(use.Code);
    EXPECT_EQ(View.WidthOf[cid], ExpectedWidth(units, use.Char));
  }
  // Hundredths with a tens digit of zero, whole thousandths, tenths.
  for (const auto& [c, width] : {std::pair<char16_t, const char*>{u'π', "602.05"},
                                 {u'A', "684.08"},
                                 {u'f', "352.05"},
                                 {u't', "392.09"},
                                 {u's', "521"},
                                 {u'*', "500"},
                                 {u'a', "612.79"}}) {
    const auto use = std::find_if(Used.begin(), Used.end(),
                                  [c = c](const TUse& u) { return u.Char == QChar(c); });
    ASSERT_NE(use, Used.end());
    EXPECT_EQ(View.WidthOf[View.CidOf.at(use->Code)], width)
        << QString(QChar(c)).toStdString() << " in " << View.Widths;
  }
  EXPECT_EQ(Font->Width(Used.front().Glyph), 31787) << "the space, in hundredths";
  // The descriptor's metrics, in thousandths of the em too.
  EXPECT_THAT(View.Descriptor,
              testing::HasSubstr("/Flags 4/FontBBox[-1021 -463 1793 1232]/ItalicAngle 0"
                                 "/Ascent 928/Descent -236/CapHeight "));
}

// The embedded program holds only the tables that draw glyphs; the glyph of each code's CID (the
// subset's glyph id: CIDToGIDMap Identity) is the font's glyph, outline and advance.
TEST_P(PdfFontTest, ProgramDrawsEachCodesGlyph) {
  EXPECT_EQ(View.Subtype, "/CIDFontType2");
  EXPECT_THAT(Pdf.Object(References(Entry(Pdf.Object(Object).Body, "/DescendantFonts")).at(0)).Body,
              testing::HasSubstr("/CIDToGIDMap/Identity/DW 1000/W["));
  if (Whole)
    EXPECT_EQ(View.BaseFont, "/QuillmoorFullSans-Book");
  else
    EXPECT_THAT(View.BaseFont, testing::MatchesRegex("/[A-Z]{6}\\+Quillmoor(Test|Data)Sans-Book"));
  EXPECT_EQ(Entry(View.ProgramDictionary, "/Length1"), std::to_string(View.Program.size()));

  const auto tables = Tables(View.Program);
  std::vector<std::string> tags;
  for (const auto& [tag, table] : tables) tags.push_back(tag);
  EXPECT_THAT(tags, testing::ElementsAre("glyf", "head", "hhea", "hmtx", "loca", "maxp"));
  const unsigned glyphs = Get16(tables.at("maxp"), 4);
  const unsigned all = Get16(Raw.fontTable("maxp").toStdString(), 4);
  if (Whole) {
    EXPECT_EQ(glyphs, all);
  } else {
    EXPECT_GT(glyphs, Used.size());
    EXPECT_LT(glyphs, all) << "the digits are left out";
  }

  // Glyphs compared as the font files hold them (Qt draws a font without a character map a little
  // differently): a composite glyph refers to its parts by their new numbers.
  const std::map<std::string, std::string> original = Tables(TestFontData().toStdString());
  std::set<unsigned> cids;
  bool renumbered = false;
  for (const TUse& use : Used) {
    SCOPED_TRACE(QString(use.Char).toStdString());
    const unsigned cid = View.CidOf.at(use.Code);
    cids.insert(cid);
    ASSERT_LT(cid, glyphs);
    if (Whole) {
      EXPECT_EQ(cid, use.Glyph);
    }
    renumbered = renumbered || cid != use.Glyph;
    const std::string drawn = GlyphData(tables, cid), font = GlyphData(original, use.Glyph);
    if (font.empty()) {
      EXPECT_EQ(drawn, "") << "a glyph without outline";
    } else if (static_cast<std::int16_t>(Get16(font, 0)) >= 0) {
      EXPECT_TRUE(drawn == font) << "a simple glyph's outline";
    } else {
      ASSERT_GE(drawn.size(), 10u);
      EXPECT_EQ(drawn.substr(0, 10), font.substr(0, 10)) << "a composite's contours and box";
    }
    EXPECT_EQ(Advance(tables, cid), Advance(original, use.Glyph));
  }
  EXPECT_EQ(cids.size(), Used.size()) << "a CID of its own for every glyph";
  EXPECT_EQ(cids.count(0), 0u) << "no glyph drawn as .notdef";
  EXPECT_EQ(renumbered, !Whole);
}

INSTANTIATE_TEST_SUITE_P(Sources, PdfFontTest,
                         testing::Values(TSourceCase{"File", nullptr, 0},
                                         TSourceCase{"Memory", "Data", 0},
                                         TSourceCase{"Whole", "Full", 0x0100}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The licence bits of the OS/2 table decide whether the font is embedded, and whole or cut.
TEST(PdfFontEmbeddingTest, LicenceBitsDecide) {
  struct TCase {
    unsigned FsType;
    TFontEmbedding Embedding;
  };
  for (const TCase& c :
       {TCase{0x0000, TFontEmbedding::Subset},  // installable
        TCase{0x0002, TFontEmbedding::None},    // restricted
        TCase{0x0004, TFontEmbedding::Subset},  // print and preview
        TCase{0x0006, TFontEmbedding::Subset},  // restricted, but preview
        TCase{0x0008, TFontEmbedding::Subset},  // editable
        TCase{0x0100, TFontEmbedding::Whole},   // no subsetting
        TCase{0x0102, TFontEmbedding::None}, TCase{0x0200, TFontEmbedding::None},  // bitmaps only
        TCase{0x0204, TFontEmbedding::None}}) {
    SCOPED_TRACE(c.FsType);
    const QRawFont raw(FontVariant("Lics", c.FsType), 58, QFont::PreferNoHinting);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(EmbeddingOf(raw), c.Embedding);
    const TPdfFont font(raw, 1);
    EXPECT_EQ(font.Embeddable(), c.Embedding != TFontEmbedding::None);
  }
}

// Glyphs the font has not, and every glyph of a font that is not embedded, take .notdef's code 0
// and no width. The same face at another size is the same font of the document.
TEST(PdfFontCodesTest, GlyphsWithoutAnOutlineToEmbedTakeNotdef) {
  const QRawFont raw = TestRawFont(58);
  TPdfFont font(raw, 1);
  const quint32 count = Get16(raw.fontTable("maxp").toStdString(), 4);
  EXPECT_EQ(font.Use(count, "x"), 0u);
  EXPECT_EQ(font.Width(count), 0);
  EXPECT_EQ(font.Use(count - 1, "x"), 1u);
  EXPECT_EQ(TPdfFont::KeyOf(TestRawFont(10)), font.Key());
  EXPECT_NE(TPdfFont::KeyOf(QRawFont(FontVariant("Data", 0), 58)), font.Key());
  EXPECT_EQ(font.Name(), "F1");

  TPdfFont locked(QRawFont(FontVariant("Lock", 0x0002), 58, QFont::PreferNoHinting), 2);
  ASSERT_FALSE(locked.Embeddable());
  EXPECT_EQ(locked.Use(5, "x"), 0u);
  EXPECT_EQ(locked.Width(5), 0);
}

}  // namespace
