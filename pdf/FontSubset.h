// Font programs for embedding in a PDF, cut down to the glyphs a document uses by HarfBuzz's
// subsetter. Qt resolves the face (also one face of a collection) and hands out its tables; the
// subset is made of those tables, so it always belongs to the face that was measured.
#pragma once

#include <QRawFont>
#include <string>
#include <unordered_map>
#include <vector>

// What a face's outlines and licence allow a PDF to carry.
enum class TFontEmbedding {
  None,    // no outlines a PDF can hold (bitmaps, CFF2), or the licence forbids embedding
  Subset,  // the glyphs used
  Whole,   // every glyph: the licence forbids subsetting
};

enum class TFontOutlines { None, TrueType, Cff };

TFontOutlines OutlinesOf(const QRawFont& raw);

// Reads the outlines and the embedding bits of the OS/2 table (fsType): "restricted licence" and
// "bitmap embedding only" without the print-and-preview or editable bits forbid embedding
// outlines; "no subsetting" asks for the whole font.
TFontEmbedding EmbeddingOf(const QRawFont& raw);

// A font program as a PDF embeds it: a TrueType file (FontFile2) or a bare CFF table
// (FontFile3/CIDFontType0C), with the CID that draws each glyph of the face.
struct TFontProgram {
  TFontOutlines Outlines = TFontOutlines::None;
  std::string Data;
  std::unordered_map<quint32, unsigned> Cids;  // by the face's glyph id
};

// The program with `glyphs` of `raw` (and what they are made of, and .notdef); with `whole`, with
// every glyph. Raises EPrinter when the font cannot be read or cut.
TFontProgram SubsetFont(const QRawFont& raw, const std::vector<quint32>& glyphs, bool whole);

// The CID of each glyph of a CFF table: from its charset when the font is CID-keyed, else the
// glyph id. Empty when the table cannot be read.
std::vector<unsigned> CffGlyphCids(const std::string& cff);
