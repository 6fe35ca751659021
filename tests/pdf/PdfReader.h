// A reader of the PDF files the writer makes, for the tests. It checks the file's frame as it reads
// (the header; the objects one after another, each stream exactly as long as its /Length says and
// inflating to its end; a cross-reference table giving each object's very offset; the trailer)
// and raises std::runtime_error at the first fault. Of the syntax it takes apart only what the
// writer uses: dictionary entries, CMaps, /W arrays and the text operators of page content.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

struct TPdfObject {
  std::size_t Offset = 0;
  std::string Body;  // the object, or a stream's dictionary
  bool Stream = false;
  std::string Data;  // a stream's data, inflated
};

struct TPdfDocument {
  std::map<int, TPdfObject> Objects;
  std::string Trailer;  // its dictionary
  // The object, which must exist; `reference` as written: "12 0 R".
  const TPdfObject& Object(int number) const;
  const TPdfObject& Object(const std::string& reference) const;
};

// Reads a whole file as the writer lays it out.
TPdfDocument ReadPdf(const std::string& file);
// Inflates a stream in zlib's format, which must end where the data does.
std::string Inflate(const std::string& data);

// The value of `key` ("/W") in the dictionary `dict`, as written: a number, a name, a reference
// "N 0 R", an array or a dictionary with its brackets, a string; empty when the key is absent.
std::string Entry(const std::string& dict, const std::string& key);
// The object number of a reference "N 0 R".
int Reference(const std::string& value);
// The object numbers of an array of references: "[1 0 R 2 0 R ]".
std::vector<int> References(const std::string& array);

// A token of page content or of a CMap program.
struct TOperand {
  enum TKind { Number, Name, String, Array, Dictionary };
  TKind Kind = Number;
  std::string Written;  // as in the file: a number, a name with its '/', a hex string's digits
  std::string Bytes;    // a string's bytes
  bool Hex = false;     // a string written <...>
  double Value = 0;     // a number's
  std::vector<TOperand> Items;  // an array's
};
struct TOperation {
  std::vector<TOperand> Operands;
  std::string Operator;
};
// Content as operations; what follows the last operator is an operation without one. "<<" and
// ">>" stand as operators of their own.
std::vector<TOperation> ParseContent(const std::string& content);

// A CMap program's code space and mappings, codes as their hex digits were written.
struct TCMap {
  struct TRange {
    std::string Low, High;
  };
  struct TMapping {
    std::string Code;  // hex digits
    TOperand Value;    // a CID (number) or a text (hex string)
  };
  struct TRangeMapping {
    std::string Low, High;
    TOperand Value;  // the first code's text
  };
  std::vector<TRange> CodeSpace;
  std::vector<TMapping> CidChars, BfChars;
  std::vector<TRangeMapping> BfRanges;
};
// Raises when a block holds another number of entries than it announces, or more than 100.
TCMap ReadCMap(const std::string& program);

// An embedded Type0 font as a reader takes it.
struct TPdfFontView {
  std::string BaseFont, Subtype;  // of the CID font
  std::string Widths;             // its /W as written
  TCMap Encoding, ToUnicode;
  std::map<unsigned, unsigned> CidOf;       // by code
  std::map<unsigned, QString> TextOf;       // by code
  std::map<unsigned, std::string> WidthOf;  // by CID, as written
  std::string Descriptor;                   // the font descriptor's dictionary
  std::string ProgramDictionary, Program;   // the font file stream, inflated
  // The code and its byte count at the start of `bytes`, by the code space; raises when the bytes
  // fall in no range of it.
  std::pair<unsigned, std::size_t> NextCode(std::string_view bytes) const;
  // The width of the code's glyph in thousandths of the em.
  double Width(unsigned code) const;
};
TPdfFontView ReadFont(const TPdfDocument& pdf, int type0);

// A run of text as the content draws it, in the text space of "1 0 0 -1 x y Tm" (device pixels).
struct TTextRun {
  std::string Font;  // the resource name, "/F1"
  double Size = 0;
  double X = 0, Y = 0, EndX = 0;  // the baseline's start and end
  int Render = 0;                 // the rendering mode (2: filled and stroked)
  std::string LineWidth;          // the last "w", as written
  std::vector<unsigned> Codes;
  QString Text;
};
// The text of `content`, with its fonts by resource name ("/F1").
std::vector<TTextRun> ReadText(const std::string& content,
                               const std::map<std::string, TPdfFontView>& fonts);
