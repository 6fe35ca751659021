#include "pdf/PdfCanvas.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "pdf/PdfFile.h"
#include "pdf/PdfFont.h"
#include "pdf/PdfSyntax.h"
#include "platform/SysUtils.h"

// One character as drawn in one face: its bytes inside a string and, where the font's own advance
// differs from the measured whole-pixel one, the TJ adjustment between them: ")-6.67(".
struct TPdfCanvasDevice::TFaceGlyph {
  // A code of 4 escaped bytes and any adjustment, and room to make the whole 64 bytes: the table
  // of glyphs is then indexed by a shift.
  static constexpr std::size_t kRoom = 40;
  static constexpr std::size_t kCodeRoom = 4;  // a code alone: two bytes, each escaped
  bool Ready = false;
  bool Own = false;
  std::uint8_t CodeLength = 0;  // the bytes of the code
  std::uint8_t Length = 0;      // and of the adjustment after them
  char Text[kRoom];
  int Advance = 0;
  long Adjust = 0;  // hundredths of a thousandth of the font size
  // For a prepared glyph of the font's own PlainKey(Adjust), otherwise 0: a single comparison
  // tells whether the glyph needs nothing beyond the line's character spacing.
  long long Plain = 0;
  static constexpr long long PlainKey(long adjust) { return 2LL * adjust + 1; }
};

// A TFont as drawn in the document: its embedded font and size.
struct TPdfCanvasDevice::TFace {
  const TFontCache* Cache = nullptr;
  TPdfFont* Font = nullptr;
  int Size = 0;
  bool Bold = false;  // emboldened by stroking the outlines, as Qt does for a face of normal weight
  TCodeTable<TFaceGlyph> Glyphs;
  // What draws the characters the font lacks, from their cells' baseline origin.
  std::unordered_map<unsigned, std::string> Fallbacks;
};

struct TPdfCanvasDevice::TDocument {
  TDocument(int fd, TPdfWriting writing) : File(fd, writing) {}

  struct TFontObject {
    std::unique_ptr<TPdfFont> Font;
    int Object = 0;  // the Type0 font, when embeddable
  };

  TPdfFile File;
  std::string Title;
  int PagesObject = 0, ResourcesObject = 0;
  std::vector<int> PageObjects;
  std::vector<TFontObject> Fonts;
  std::string MediaBox;   // "[0 0 w h]"
  std::string PageStart;  // the page's transform from device pixels to points

  std::string Content;  // of the open page
  const TFace* CurrentFace = nullptr;
  // Text goes into one text object for as long as nothing else is drawn, each TextOut moving the
  // line's start from the one before (to the next line, with the leading, in a single operator).
  bool InText = false;
  int LineX = 0, LineY = 0;  // the line's start, when in text
  int Leading = 0;           // the text leading: a page starts with none
  // The character spacing (Tc) as the adjustment it stands for, times the font size; it spares
  // every glyph of a line the same adjustment (as in a fixed-pitch font at most sizes).
  long long Spacing = 0;
};

TPdfCanvasDevice::TPdfCanvasDevice() = default;

TPdfCanvasDevice::~TPdfCanvasDevice() = default;

void TPdfCanvasDevice::BeginDocument(int fd, const std::string& title, const QPageLayout& layout,
                                     int dpi) {
  auto doc = std::make_unique<TDocument>(fd, Writing);
  doc->Title = title;
  doc->PagesObject = doc->File.Reserve();
  doc->ResourcesObject = doc->File.Reserve();

  const QRectF sheet = layout.fullRectPoints();
  doc->MediaBox = "[0 0 ";
  AppendReal(doc->MediaBox, sheet.width());
  doc->MediaBox += ' ';
  AppendReal(doc->MediaBox, sheet.height());
  doc->MediaBox += ']';
  // Device pixels from the printable area's top-left corner, y downwards, to points.
  const double scale = 72.0 / dpi;
  const QPoint origin = layout.paintRectPixels(dpi).topLeft();
  std::string& cm = doc->PageStart;
  cm = "q ";
  AppendReal(cm, scale, 6);
  cm += " 0 0 ";
  AppendReal(cm, -scale, 6);
  cm += ' ';
  AppendReal(cm, origin.x() * scale, 4);
  cm += ' ';
  AppendReal(cm, sheet.height() - origin.y() * scale, 4);
  cm += " cm\n";
  doc->Content = doc->PageStart;
  Doc = std::move(doc);
  LastFace = nullptr;
  Faces.clear();
}

TPdfCanvasDevice::TDocument& TPdfCanvasDevice::CheckedDocument() {
  if (!Doc) throw EPrinter("キャンバスに描画できません");
  return *Doc;
}

void TPdfCanvasDevice::EndText() {
  TDocument& doc = *Doc;
  if (!doc.InText) return;
  doc.Content += "ET\n";
  doc.InText = false;
}

void TPdfCanvasDevice::WritePage() {
  TDocument& doc = *Doc;
  EndText();
  doc.Content += "Q\n";
  const int content = doc.File.Reserve();
  doc.File.WriteStream(content, {}, std::exchange(doc.Content, doc.File.SpareBuffer()),
                       TPdfFile::kFastCompression);
  const int page = doc.File.Reserve();
  doc.PageObjects.push_back(page);
  std::string body = "<</Type/Page/Parent ";
  AppendInt(body, doc.PagesObject);
  body += " 0 R/MediaBox" + doc.MediaBox + "/Resources ";
  AppendInt(body, doc.ResourcesObject);
  body += " 0 R/Contents ";
  AppendInt(body, content);
  body += " 0 R>>";
  doc.File.WriteObject(page, std::move(body));
  doc.Content += doc.PageStart;
  doc.CurrentFace = nullptr;
  doc.Leading = 0;
  doc.Spacing = 0;
  doc.File.CheckWritten();
}

void TPdfCanvasDevice::NewPage() {
  CheckedDocument();
  WritePage();
}

void TPdfCanvasDevice::EndDocument() {
  if (!Doc) throw EPrinter("印刷ジョブが開始されていません");
  // The document ends here however this ends, and its file is closed with it.
  struct TClose {
    std::unique_ptr<TDocument>& Doc;
    ~TClose() { Doc.reset(); }
  } close{Doc};
  WritePage();
  TDocument& d = *Doc;

  std::string resources = "<</ProcSet[/PDF/Text]/Font<<";
  for (const auto& font : d.Fonts) {
    if (!font.Font->Embeddable()) continue;
    resources += '/' + font.Font->Name() + ' ';
    AppendInt(resources, font.Object);
    resources += " 0 R";
    font.Font->Write(d.File, font.Object);
  }
  resources += ">>>>";
  d.File.WriteObject(d.ResourcesObject, std::move(resources));

  std::string pages = "<</Type/Pages/Kids[";
  for (const int page : d.PageObjects) {
    AppendInt(pages, page);
    pages += " 0 R ";
  }
  pages += "]/Count ";
  AppendInt(pages, static_cast<long long>(d.PageObjects.size()));
  pages += ">>";
  d.File.WriteObject(d.PagesObject, std::move(pages));

  const int info = d.File.Reserve(), catalog = d.File.Reserve();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  std::string created = "D:";
  for (const auto& [value, width] : {std::pair(now.date().year(), 4),
                                     {now.date().month(), 2},
                                     {now.date().day(), 2},
                                     {now.time().hour(), 2},
                                     {now.time().minute(), 2},
                                     {now.time().second(), 2}})
    AppendPadded(created, value, width);
  d.File.WriteObject(info, "<</Title" + TextString(QString::fromStdString(d.Title)) +
                               "/Producer(Quillmoor)/CreationDate(" + created + "Z)>>");
  std::string root = "<</Type/Catalog/Pages ";
  AppendInt(root, d.PagesObject);
  root += " 0 R>>";
  d.File.WriteObject(catalog, std::move(root));
  d.File.Finish(catalog, info);
}

void TPdfCanvasDevice::CloseDocument() {
  Doc.reset();
}

TPdfFont& TPdfCanvasDevice::Embedded(const QRawFont& raw) {
  TDocument& doc = *Doc;
  const std::string key = TPdfFont::KeyOf(raw);
  for (const auto& font : doc.Fonts)
    if (font.Font->Key() == key) return *font.Font;
  TDocument::TFontObject font{
      std::make_unique<TPdfFont>(raw, static_cast<int>(doc.Fonts.size() + 1))};
  if (font.Font->Embeddable()) font.Object = doc.File.Reserve();
  doc.Fonts.push_back(std::move(font));
  return *doc.Fonts.back().Font;
}

TPdfCanvasDevice::TFace& TPdfCanvasDevice::Face(TFontCache& cache) {
  if (LastFace && LastFace->Cache == &cache) return *LastFace;
  for (const auto& face : Faces)
    if (face->Cache == &cache) return *(LastFace = face.get());
  auto face = std::make_unique<TFace>();
  face->Cache = &cache;
  face->Font = &Embedded(cache.Raw);
  face->Size = std::max(1, cache.Font.pixelSize());
  face->Bold = SynthesizedBold(cache.Raw, (cache.Key.Style & fsBold) != 0);
  Faces.push_back(std::move(face));
  return *(LastFace = Faces.back().get());
}

void TPdfCanvasDevice::Prepare(TFace& face, TFontCache& cache, unsigned code, TFaceGlyph& glyph) {
  const TGlyph& measured = Glyph(cache, code);
  glyph.Ready = true;
  glyph.Advance = measured.Advance;
  glyph.Own = measured.Own && face.Font->Embeddable();
  if (!glyph.Own) return;
  const std::uint32_t pdfCode = face.Font->Use(measured.Index, CharacterText(code));
  // The code's bytes inside a literal string, escaped where needed.
  for (int shift = pdfCode < 0x80 ? 0 : 8; shift >= 0; shift -= 8)
    glyph.CodeLength += EscapeLiteralByte(static_cast<char>(pdfCode >> shift & 0xFF),
                                          glyph.Text + glyph.CodeLength);
  glyph.Length = glyph.CodeLength;
  glyph.Adjust =
      face.Font->Width(measured.Index) - std::lround(measured.Advance * 100000.0 / face.Size);
  glyph.Plain = TFaceGlyph::PlainKey(glyph.Adjust);
  if (glyph.Adjust == 0) return;
  std::string text = ")";
  AppendHundredths(text, glyph.Adjust);
  text += '(';
  text.copy(glyph.Text + glyph.Length, text.size());
  glyph.Length += static_cast<std::uint8_t>(text.size());
}

void TPdfCanvasDevice::SelectFace(const TFace& face) {
  TDocument& doc = *Doc;
  if (doc.CurrentFace == &face) return;
  const bool boldChanged = !doc.CurrentFace || doc.CurrentFace->Bold != face.Bold;
  if (face.Font->Embeddable()) {
    doc.Content += '/';
    doc.Content += face.Font->Name();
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

void TPdfCanvasDevice::MoveText(int x, int baseline) {
  TDocument& doc = *Doc;
  std::string& out = doc.Content;
  if (!doc.InText) {
    out += "BT 1 0 0 -1 ";
    AppendInt(out, x);
    out += ' ';
    AppendInt(out, baseline);
    out += " Tm";
    doc.InText = true;
  } else if (const int dx = x - doc.LineX, dy = baseline - doc.LineY; dy != 0) {
    // The text space's y axis points up the page. TD takes the distance down as the leading.
    AppendInt(out, dx);
    out += ' ';
    AppendInt(out, -dy);
    out += " TD";
    doc.Leading = dy;
  } else {
    AppendInt(out, dx);
    out += " 0 Td";
  }
  doc.LineX = x;
  doc.LineY = baseline;
}

void TPdfCanvasDevice::SetSpacing(long long spacing) {
  TDocument& doc = *Doc;
  if (doc.Spacing == spacing) return;
  std::string& out = doc.Content;
  if (!out.empty() && out.back() != '\n') out += ' ';
  // Tc is in text space units, here device pixels; the adjustment moves the other way.
  AppendReal(out, -spacing / 100000.0, 5);
  out += " Tc\n";
  doc.Spacing = spacing;
}

void TPdfCanvasDevice::TextOut(const TFont& font, int x, int y, std::string_view sjis) {
  TDocument& doc = CheckedDocument();
  TFontCache& cache = Cache(font);
  TFace& face = Face(cache);
  SelectFace(face);
  const int baseline = y + cache.Ascent;
  std::string& out = doc.Content;
  if (!face.Font->Embeddable()) {
    int pen = 0;
    ForEachCharacter(sjis, [&](unsigned code) {
      DrawFallback(face, code, x + pen, baseline);
      pen += Glyph(cache, code).Advance;
    });
    return;
  }
  // A run of glyphs is put together in Run after room for what may have to come before it, and
  // goes to the content whole: an array of strings and adjustments only where a glyph needs one,
  // and the move to the next line folded into the operator where it can be.
  constexpr std::size_t kBefore = 3;  // "T*["
  if (const std::size_t room = kBefore + 8 + TFaceGlyph::kRoom * sjis.size(); room > RunRoom) {
    Run = std::make_unique_for_overwrite<char[]>(room);
    RunRoom = room;
  }
  char* const text = Run.get() + kBefore;
  bool nextLine = false, adjusted = false;
  // Starts a run at `pen` and returns where its glyphs go.
  auto begin = [&](int pen) {
    nextLine = doc.InText && x + pen == doc.LineX && baseline - doc.LineY == doc.Leading &&
               doc.Leading != 0;
    if (nextLine)
      doc.LineY = baseline;
    else
      MoveText(x + pen, baseline);
    char* p = text;
    *p++ = '(';
    adjusted = false;
    return p;
  };
  // Closes the run whose glyphs end before `p`.
  auto end = [&](char* p) {
    std::string_view before, after;
    if (adjusted) {
      before = nextLine ? "T*[" : "[";
      after = ")]TJ\n";
    } else {
      after = nextLine ? ")'\n" : ")Tj\n";
    }
    char* const start = text - before.size();
    before.copy(start, before.size());
    p += after.copy(p, after.size());
    out.append(start, p);
  };
  char* p = begin(0);
  // The line's first glyph sets the character spacing; the others are adjusted from it.
  long spacing = 0;
  ForEachCharacter(sjis.substr(0, IsLeadByte(sjis.empty() ? 0 : sjis[0]) ? 2 : 1),
                   [&](unsigned code) {
                     TFaceGlyph& glyph = face.Glyphs[code];
                     if (!glyph.Ready) Prepare(face, cache, code, glyph);
                     if (glyph.Own) spacing = glyph.Adjust;
                   });
  SetSpacing(static_cast<long long>(spacing) * face.Size);
  const long long plain = TFaceGlyph::PlainKey(spacing);
  // The glyphs that need more than their code at `p`: one not yet prepared, one with an adjustment
  // of its own, one drawn as a fallback. Kept out of the loop below, which sees almost only glyphs
  // of the font's own that need nothing beyond the spacing.
  auto unusual = [&] [[gnu::noinline]] (unsigned code, char* p, int pen) {
    TFaceGlyph& glyph = face.Glyphs[code];
    if (!glyph.Ready) Prepare(face, cache, code, glyph);
    if (glyph.Plain == plain) {
      std::memcpy(p, glyph.Text, TFaceGlyph::kCodeRoom);
      return p + glyph.CodeLength;
    }
    if (!glyph.Own) {
      end(p);
      DrawFallback(face, code, x + pen, baseline);
      return begin(pen + glyph.Advance);
    }
    adjusted = true;
    std::memcpy(p, glyph.Text, TFaceGlyph::kRoom);
    if (spacing == 0) return p + glyph.Length;
    p += glyph.CodeLength;
    std::string adjustment = ")";
    AppendHundredths(adjustment, glyph.Adjust - spacing);
    adjustment += '(';
    return p + adjustment.copy(p, adjustment.size());
  };
  int pen = 0;
  const char* at = sjis.data();
  const char* const stop = at + sjis.size();
  static_assert(sizeof(TFaceGlyph) == 64);
  TFaceGlyph* const glyphs = &face.Glyphs[0];
  while (at != stop) {
    unsigned code = static_cast<unsigned char>(*at++);
    if (code >= 0x80 && IsLeadByte(static_cast<unsigned char>(code)) && at != stop)
      code = code << 8 | static_cast<unsigned char>(*at++);
    TFaceGlyph& glyph = glyphs[code];
    if (glyph.Plain == plain) [[likely]] {
      std::memcpy(p, glyph.Text, TFaceGlyph::kCodeRoom);
      p += glyph.CodeLength;
    } else {
      p = unusual(code, p, pen);
    }
    pen += glyph.Advance;
  }
  end(p);
}

void TPdfCanvasDevice::DrawFallback(TFace& face, unsigned code, int x, int baseline) {
  auto [drawn, added] = face.Fallbacks.try_emplace(code);
  if (added) drawn->second = FallbackContent(face, code);
  EndText();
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
    TPdfFont& font = Embedded(raw);
    const bool bold = SynthesizedBold(raw, (face.Cache->Key.Style & fsBold) != 0);
    if (font.Embeddable()) {
      // Emboldened like the print font's face, or not at all where the fallback face is bold.
      out += bold ? "2 Tr " : "0 Tr\n";
      if (bold) {
        AppendReal(out, raw.pixelSize() / 24);
        out += " w\n";
      }
    }
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size(); ++i) {
      const double gx = positions[i].x(), gy = positions[i].y() - ascent;
      if (font.Embeddable()) {
        const std::uint32_t pdfCode = font.Use(indexes[i], first ? text : QString());
        out += '/' + font.Name() + ' ';
        AppendReal(out, raw.pixelSize());
        out += " Tf BT 1 0 0 -1 ";
        AppendReal(out, gx);
        out += ' ';
        AppendReal(out, gy);
        out += " Tm<";
        TPdfFont::AppendCode(out, pdfCode);
        out += ">Tj ET\n";
      } else {
        // Nothing that can be embedded: the glyph's outline is painted as a shape.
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
        if (path.elementCount() > 0) out += bold ? "B\n" : "f\n";
      }
      first = false;
    }
  }
  return out;
}

void TPdfCanvasDevice::Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) {
  TDocument& doc = CheckedDocument();
  EndText();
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
