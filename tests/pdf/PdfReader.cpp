/*
 * Reads a PDF held in one string by exact matching: a cursor moves through the bytes, and whatever
 * differs from the expected layout raises through Fault. ReadPdf yields the objects, their streams
 * already inflated, and Entry, Reference and References then pick values out of the dictionary
 * text. ReadFont follows those references from a Type0 font to its widths, font file and two
 * CMaps, using the same tokenizer that serves page content. ReadText comes last, since it needs
 * the font views to cut strings into codes and to move the pen by glyph widths. Everything is
 * copied out except the tokenizer's text and ReadText's current font, which refer to the caller's
 * data during the call.
 */
#include "tests/pdf/PdfReader.h"

#include <libdeflate.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Being noreturn, it lets functions such as LiteralEnd, Balanced and NextCode end in a call to it
// without a return value.
[[noreturn]] void Fault(const std::string& what) {
  throw std::runtime_error(what);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
  // strchr also finds the string's terminating null, so a zero byte counts as a delimiter here as
  // well as a space in IsSpace.
  return std::strchr("()<>[]{}/%", c) != nullptr;
}

// A whole non-negative number at `at`, which moves past it.
std::size_t Digits(const std::string& text, std::size_t& at) {
  std::size_t value = 0;
  // from_chars takes no leading space or sign for an unsigned type, and it reports a number too
  // large for size_t as an error, so all of these raise instead of giving a wrong value.
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + at)
    Fault("a number expected at byte " + std::to_string(at));
  at = end - text.data();
  return value;
}

// Moves `at` past `what` only on a match, so calls can be chained to walk a fixed layout. At the
// very end of the text the comparison fails and raises like any other mismatch.
void Expect(const std::string& text, std::size_t& at, std::string_view what) {
  if (text.compare(at, what.size(), what) != 0)
    Fault("\"" + std::string(what) + "\" expected at byte " + std::to_string(at) + ": \"" +
          text.substr(at, 40) + "\"");
  at += what.size();
}

// Where the literal string that starts at `at` ends (past its ')').
std::size_t LiteralEnd(const std::string& text, std::size_t at) {
  // `at` must be on the opening parenthesis, which takes the depth to 1. Inner pairs raise and
  // lower it again: for "(a(b)c)" at 0 the result is 7.
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    // The escaped character is stepped over, so "\(" and "\)" do not change the depth.
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '(')
      ++depth;
    else if (text[i] == ')' && --depth == 0)
      return i + 1;
  }
  Fault("a literal string without its end at byte " + std::to_string(at));
}

// Where the brackets (`open`, `close`) that start at `at` close; strings inside count not.
std::size_t Balanced(const std::string& text, std::size_t at, std::string_view open,
                     std::string_view close) {
  int depth = 0;
  for (std::size_t i = at; i < text.size();) {
    if (text[i] == '(') {
      // A string is skipped whole because it may hold brackets of its own: in "[(]) 1]" the first
      // "]" is text and must not close the array.
      i = LiteralEnd(text, i);
    } else if (text.compare(i, open.size(), open) == 0) {
      ++depth;
      i += open.size();
    } else if (text.compare(i, close.size(), close) == 0) {
      i += close.size();
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  Fault("unbalanced " + std::string(open) + " at byte " + std::to_string(at));
}

// Cuts page content, CMap programs and /W arrays into operands and operators in one forward pass.
// It keeps a reference to the text, so the string must outlive the tokenizer.
class TTokenizer {
 public:
  explicit TTokenizer(const std::string& text) : Text(text) {}

  std::vector<TOperation> Operations() {
    // The last element is the operation still being filled. A keyword closes it and opens an empty
    // one, so "1 0 Td T*" gives Td with two operands and T* with none.
    std::vector<TOperation> operations(1);
    while (SkipSpace()) {
      std::string keyword;
      TOperand operand;
      if (Next(operand, keyword)) {
        operations.back().Operands.push_back(std::move(operand));
      } else {
        operations.back().Operator = keyword;
        operations.emplace_back();
      }
    }
    // Operands left without an operator are kept as a last operation with an empty Operator.
    // ReadFont relies on this to parse a /W array, which has no operator after it.
    if (operations.back().Operands.empty()) operations.pop_back();
    return operations;
  }

 private:
  // Moves to the next token, treating a comment up to its line end as space. False means the text
  // is used up; Next reads Text[At] unchecked and so must be called only after true.
  bool SkipSpace() {
    while (At < Text.size()) {
      if (IsSpace(Text[At])) {
        ++At;
      } else if (Text[At] == '%') {
        while (At < Text.size() && Text[At] != '\n' && Text[At] != '\r') ++At;
      } else {
        return true;
      }
    }
    return false;
  }

  // An operand, or else (false) the keyword of an operator.
  bool Next(TOperand& operand, std::string& keyword) {
    const char c = Text[At];
    // Must come before the test for a single '<', or "<<" would be read as the start of a hex
    // string.
    if (Text.compare(At, 2, "<<") == 0 || Text.compare(At, 2, ">>") == 0) {
      keyword = Text.substr(At, 2);
      At += 2;
      return false;
    }
    if (c == '[') {
      operand.Kind = TOperand::Array;
      ++At;
      for (;;) {
        if (!SkipSpace()) Fault("an array without its end");
        if (Text[At] == ']') break;
        TOperand item;
        std::string inner;
        // Items are read by recursion, so arrays may nest. A keyword, "<<" and ">>" included,
        // cannot be an item and raises.
        if (!Next(item, inner)) Fault("\"" + inner + "\" inside an array");
        operand.Items.push_back(std::move(item));
      }
      ++At;
      return true;
    }
    if (c == '(') {
      operand.Kind = TOperand::String;
      Literal(operand.Bytes);
      return true;
    }
    if (c == '<') {
      operand.Kind = TOperand::String;
      operand.Hex = true;
      const std::size_t end = Text.find('>', At);
      if (end == std::string::npos) Fault("a hex string without its end");
      // White space between the digits is dropped, so Written holds digits alone. Its length
      // matters later: NextCode takes two digits of a code space bound as one byte of the code.
      for (std::size_t i = At + 1; i < end; ++i)
        if (!IsSpace(Text[i])) operand.Written += Text[i];
      if (operand.Written.size() % 2 != 0 ||
          operand.Written.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        Fault("a hex string of odd length or with other digits: <" + operand.Written + ">");
      // Each pair of digits gives one byte: "0041" becomes the bytes 0x00 and 0x41. The checks
      // above guarantee that the pairs are complete and that stoi meets only hex digits.
      for (std::size_t i = 0; i < operand.Written.size(); i += 2)
        operand.Bytes += static_cast<char>(std::stoi(operand.Written.substr(i, 2), nullptr, 16));
      At = end + 1;
      return true;
    }
    if (c == ')' || c == '>' || c == ']') Fault(std::string("a stray '") + c + "'");
    const std::size_t start = At;
    if (c == '/') ++At;
    while (At < Text.size() && !IsSpace(Text[At]) && !IsDelimiter(Text[At])) ++At;
    const std::string word = Text.substr(start, At - start);
    if (c == '/') {
      operand.Kind = TOperand::Name;
      operand.Written = word;
      return true;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars for a double also accepts forms such as "1e5", "inf" and "nan". Allowing only
    // signs, the point and digits leaves such words to be keywords.
    const bool plain = word.find_first_not_of("+-.0123456789") == std::string::npos;
    if (plain && error == std::errc() && end == word.data() + word.size()) {
      operand.Kind = TOperand::Number;
      operand.Written = word;
      operand.Value = value;
      return true;
    }
    keyword = word;
    return false;
  }

  // Starts with At on the opening parenthesis and leaves it past the closing one. The outer pair
  // is not part of the bytes; balanced inner pairs are, so "(a(b))" gives "a(b)".
  void Literal(std::string& bytes) {
    int depth = 0;
    for (;;) {
      if (At >= Text.size()) Fault("a literal string without its end");
      const char c = Text[At++];
      if (c == '(') {
        if (depth++ > 0) bytes += c;
      } else if (c == ')') {
        if (--depth == 0) return;
        bytes += c;
      } else if (c == '\\') {
        if (At >= Text.size()) Fault("an escape at the end of a literal string");
        const char e = Text[At++];
        switch (e) {
          case 'n':
            bytes += '\n';
            break;
          case 'r':
            bytes += '\r';
            break;
          case 't':
            bytes += '\t';
            break;
          case 'b':
            bytes += '\b';
            break;
          case 'f':
            bytes += '\f';
            break;
          // A backslash before a line end continues the string on the next line and adds no byte.
          case '\n':
            break;
          default:
            if (e >= '0' && e <= '7') {
              int value = e - '0';
              // Takes at most two more octal digits after the first, so a digit that follows a
              // full three-digit escape stays text: "\1012" is 'A' (1 * 64 + 0 * 8 + 1 = 65) and
              // then '2'.
              for (int i = 0; i < 2 && At < Text.size() && Text[At] >= '0' && Text[At] <= '7'; ++i)
                value = value * 8 + (Text[At++] - '0');
              bytes += static_cast<char>(value);
            } else {
              bytes += e;  // (, ) and backslash stand for themselves
            }
        }
      } else if (c == '\r' || c == '\n') {
        // A raw line end inside a string is read as "\n" whatever it was: a code byte 0x0D written
        // unescaped would change.
        Fault("an unescaped line end inside a literal string");
      } else {
        bytes += c;
      }
    }
  }

  const std::string& Text;
  std::size_t At = 0;
};

unsigned HexValue(const std::string& digits) {
  return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
}

// Joins each pair of bytes, high byte first, into one UTF-16 unit: 0x00 0x41 becomes U+0041. A
// character outside the basic plane arrives as two units, its surrogate pair. A single byte left
// at the end is ignored.
QString Utf16Text(const std::string& bytes) {
  QString text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                        static_cast<unsigned char>(bytes[i + 1])));
  return text;
}

}  // namespace

const TPdfObject& TPdfDocument::Object(int number) const {
  const auto found = Objects.find(number);
  if (found == Objects.end()) Fault("no object " + std::to_string(number));
  return found->second;
}

const TPdfObject& TPdfDocument::Object(const std::string& reference) const {
  return Object(Reference(reference));
}

std::string Inflate(const std::string& data) {
  // The owning pointer frees the decompressor on every way out, including when Fault throws.
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  // The inflated size is not known beforehand, so the buffer doubles until the output fits: 100
  // bytes of input try 1424 bytes of room, then 2848. Each try starts again from the beginning of
  // the data.
  for (std::size_t room = 4 * data.size() + 1024;; room *= 2) {
    std::string out(room, '\0');
    std::size_t read = 0, written = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor.get(), data.data(), data.size(), out.data(), room, &read, &written);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) continue;
    if (result != LIBDEFLATE_SUCCESS) Fault("a stream that does not inflate");
    // libdeflate stops at the end of the zlib stream and reports how much it read, so success
    // alone would not show that bytes follow it.
    if (read != data.size()) Fault("bytes after the end of a compressed stream");
    out.resize(written);
    return out;
  }
}

TPdfDocument ReadPdf(const std::string& file) {
  TPdfDocument pdf;
  std::size_t at = 0;
  Expect(file, at, "%PDF-1.4\n");
  // The comment of bytes above 127 that marks the file as binary.
  Expect(file, at, "%");
  for (; at < file.size() && file[at] != '\n'; ++at)
    if (static_cast<unsigned char>(file[at]) < 0x80) Fault("a text byte in the binary comment");
  Expect(file, at, "\n");

  // Objects are read until the table's keyword. If the file ends first, Digits raises, so the loop
  // cannot run on past the end.
  while (file.compare(at, 5, "xref\n") != 0) {
    const std::size_t offset = at;
    const int number = static_cast<int>(Digits(file, at));
    Expect(file, at, " 0 obj\n");
    TPdfObject& object = pdf.Objects[number];
    // Zero can mean "not seen yet" because the header comes before the first object, so no real
    // offset is 0.
    if (object.Offset != 0) Fault("object " + std::to_string(number) + " twice");
    object.Offset = offset;
    // Both searches run to the end of the file, so `stream` may belong to a later object. It is
    // this object's only if it comes before `end`; npos, the largest value, also falls on the
    // right side of that comparison.
    const std::size_t end = file.find("\nendobj\n", at), stream = file.find(">>\nstream\n", at);
    if (end == std::string::npos) Fault("object " + std::to_string(number) + " without endobj");
    if (stream < end) {
      object.Stream = true;
      // The 2 keeps the closing ">>" in the body; the 10 below is the length of ">>\nstream\n" and
      // puts `at` on the first byte of data.
      object.Body = file.substr(at, stream + 2 - at);
      at = stream + 10;
      const std::string length = Entry(object.Body, "/Length");
      std::size_t lengthAt = 0;
      const std::size_t size = Digits(length, lengthAt);
      // The length must be a plain number: for a reference such as "12 0 R", Digits stops after
      // "12" and the rest raises.
      if (lengthAt != length.size() || at + size > file.size())
        Fault("object " + std::to_string(number) + " has the length " + length);
      if (Entry(object.Body, "/Filter") != "/FlateDecode")
        Fault("object " + std::to_string(number) + " is not compressed");
      object.Data = Inflate(file.substr(at, size));
      // The end of the stream is found by its length and not by searching, since compressed bytes
      // may happen to contain "endstream" or "endobj".
      at += size;
      Expect(file, at, "\nendstream\nendobj\n");
    } else {
      object.Body = file.substr(at, end - at);
      // 8 is the length of "\nendobj\n".
      at = end + 8;
    }
  }

  const std::size_t xref = at;
  Expect(file, at, "xref\n0 ");
  const std::size_t size = Digits(file, at);
  Expect(file, at, "\n0000000000 65535 f \n");
  // The count includes the free entry 0, so three objects need a size of 4. Together with the
  // lookup of each number below, this proves that the objects are numbered from 1 without gaps.
  if (size != pdf.Objects.size() + 1)
    Fault("the table lists " + std::to_string(size) + " objects; the file has " +
          std::to_string(pdf.Objects.size()) + " and the free object 0");
  for (std::size_t number = 1; number < size; ++number) {
    const std::string entry = file.substr(at, 20);
    at += 20;
    // An entry is exactly 20 bytes: ten digits of offset, then " 00000 n \n". The first character
    // that is not a digit must therefore be at index 10. Checking this first keeps stoull to ten
    // digits, which it can hold.
    if (entry.size() != 20 || entry.compare(10, 10, " 00000 n \n") != 0 ||
        entry.find_first_not_of("0123456789") != 10)
      Fault("entry " + std::to_string(number) + " of the table is \"" + entry + "\"");
    const auto found = pdf.Objects.find(static_cast<int>(number));
    const std::size_t offset = std::stoull(entry.substr(0, 10));
    if (found == pdf.Objects.end() || found->second.Offset != offset)
      Fault("the table puts object " + std::to_string(number) + " at " + std::to_string(offset) +
            ", where \"" + file.substr(offset, 12) + "\" is");
  }
  Expect(file, at, "trailer\n");
  const std::size_t trailerEnd = Balanced(file, at, "<<", ">>");
  pdf.Trailer = file.substr(at, trailerEnd - at);
  at = trailerEnd;
  Expect(file, at, "\nstartxref\n");
  if (Digits(file, at) != xref) Fault("startxref is not where the table starts");
  Expect(file, at, "\n%%EOF\n");
  if (at != file.size()) Fault("bytes after %%EOF");
  if (Entry(pdf.Trailer, "/Size") != std::to_string(size)) Fault("the trailer's /Size is wrong");
  return pdf;
}

// Only the dictionary's own keys are compared, so a /Length inside a nested dictionary is not
// taken for the outer one. The first match wins. A missing key gives an empty string, which
// Reference, References and Digits then refuse.
std::string Entry(const std::string& dict, const std::string& key) {
  if (!dict.starts_with("<<")) Fault("not a dictionary: " + dict.substr(0, 40));
  // Walk the dictionary's own entries, stepping over nested values whole.
  std::size_t at = 2;
  auto skipSpace = [&] {
    while (at < dict.size() && IsSpace(dict[at])) ++at;
  };
  // Returns the next token or bracketed value as written and moves `at` past it. It reads keys as
  // well as values, so the loop below calls it twice for each entry.
  auto value = [&]() {
    skipSpace();
    const std::size_t start = at;
    if (dict.compare(at, 2, "<<") == 0) {
      at = Balanced(dict, at, "<<", ">>");
    } else if (dict[at] == '[') {
      at = Balanced(dict, at, "[", "]");
    } else if (dict[at] == '(') {
      at = LiteralEnd(dict, at);
    } else if (dict[at] == '<') {
      at = dict.find('>', at) + 1;
    } else {
      if (dict[at] == '/') ++at;
      while (at < dict.size() && !IsSpace(dict[at]) && !IsDelimiter(dict[at])) ++at;
      // A reference: "N 0 R".
      std::size_t probe = at;
      auto word = [&](std::string_view expected) {
        while (probe < dict.size() && IsSpace(dict[probe])) ++probe;
        if (dict.compare(probe, expected.size(), expected) != 0) return false;
        probe += expected.size();
        return true;
      };
      // A number is a reference only if "0" and "R" follow. The look ahead uses `probe`, so in "/A
      // 5 /B 6" the value 5 ends where it did and /B is still read as the next key. Names are left
      // out, as they cannot start a reference.
      if (dict[start] != '/' && word("0") && word("R")) at = probe;
    }
    return dict.substr(start, at - start);
  };
  for (;;) {
    skipSpace();
    if (dict.compare(at, 2, ">>") == 0 || at >= dict.size()) return "";
    const std::string name = value();
    const std::string entry = value();
    if (name == key) return entry;
  }
}

// Accepts generation 0 only, and nothing after the "R".
int Reference(const std::string& value) {
  std::size_t at = 0;
  const std::size_t number = Digits(value, at);
  Expect(value, at, " 0 R");
  if (at != value.size()) Fault("not a reference: " + value);
  return static_cast<int>(number);
}

std::vector<int> References(const std::string& array) {
  if (!array.starts_with('[') || !array.ends_with(']')) Fault("not an array: " + array);
  std::vector<int> numbers;
  std::size_t at = 1;
  for (;;) {
    while (at < array.size() && IsSpace(array[at])) ++at;
    // An empty array gives an empty list. The check of the last character above ensures that a "]"
    // is there to stop the loop.
    if (array[at] == ']') return numbers;
    numbers.push_back(static_cast<int>(Digits(array, at)));
    Expect(array, at, " 0 R");
  }
}

std::vector<TOperation> ParseContent(const std::string& content) {
  return TTokenizer(content).Operations();
}

TCMap ReadCMap(const std::string& program) {
  TCMap cmap;
  // Operands go with the keyword after them, so the entries of a block belong to its "end..."
  // operation, while their announced number belongs to "begin...". Operators not named below are
  // passed over.
  for (const TOperation& operation : ParseContent(program)) {
    const std::string& op = operation.Operator;
    const auto& operands = operation.Operands;
    auto count = [&](std::size_t each) {
      // The count before "begin..." went with the previous operation: check the entries' number.
      if (operands.size() % each != 0) Fault(op + " with a stray operand");
      return operands.size() / each;
    };
    if (op == "endcodespacerange") {
      for (std::size_t i = 0; i < count(2); ++i)
        cmap.CodeSpace.push_back({operands[2 * i].Written, operands[2 * i + 1].Written});
    } else if (op == "endcidchar") {
      for (std::size_t i = 0; i < count(2); ++i)
        cmap.CidChars.push_back({operands[2 * i].Written, operands[2 * i + 1]});
    } else if (op == "endbfchar") {
      for (std::size_t i = 0; i < count(2); ++i)
        cmap.BfChars.push_back({operands[2 * i].Written, operands[2 * i + 1]});
    } else if (op == "endbfrange") {
      for (std::size_t i = 0; i < count(3); ++i)
        cmap.BfRanges.push_back(
            {operands[3 * i].Written, operands[3 * i + 1].Written, operands[3 * i + 2]});
    }
  }
  // Every block announces how many entries it holds: at most 100.
  const std::vector<TOperation> operations = ParseContent(program);
  // A second pass looks at neighbouring pairs: in "2 beginbfchar <01> <0041> <02> <0042>
  // endbfchar" the 2 is the last operand of the first operation, and the next must hold 2 * 2 = 4
  // operands.
  for (std::size_t i = 0; i + 1 < operations.size(); ++i) {
    const std::string& op = operations[i].Operator;
    // These two start with "begin" too but announce no entries.
    if (!op.starts_with("begin") || op == "begincmap" || op == "begin") continue;
    const auto& operands = operations[i].Operands;
    if (operands.empty() || operands.back().Kind != TOperand::Number)
      Fault(op + " without the number of its entries");
    const std::string end = "end" + op.substr(5);
    if (operations[i + 1].Operator != end) Fault(op + " not followed by " + end);
    // A bfrange entry has three parts (low, high, text); the other blocks are counted in pairs.
    const std::size_t each = op == "beginbfrange" ? 3 : 2;
    const auto announced = static_cast<std::size_t>(operands.back().Value);
    if (announced > 100 || announced * each != operations[i + 1].Operands.size())
      Fault(op + " announces " + std::to_string(announced) + " entries and holds " +
            std::to_string(operations[i + 1].Operands.size() / each));
  }
  return cmap;
}

// Tries one byte first, then up to four, and takes the first length at which a range with bounds
// of that same length holds the code. With the range 0000 to FFFF, the bytes 00 41 match no
// one-byte range and give code 65 with length 2. Empty input raises.
std::pair<unsigned, std::size_t> TPdfFontView::NextCode(std::string_view bytes) const {
  for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
    unsigned code = 0;
    for (std::size_t i = 0; i < length; ++i)
      code = code << 8 | static_cast<unsigned char>(bytes[i]);
    for (const TCMap::TRange& range : Encoding.CodeSpace)
      if (range.Low.size() == 2 * length && HexValue(range.Low) <= code &&
          code <= HexValue(range.High))
        return {code, length};
  }
  Fault("bytes outside the code space");
}

// Goes from code to CID to width, as /W is keyed by CID and not by code. A code without a CID
// raises, while a CID that /W leaves out counts as 1000.
double TPdfFontView::Width(unsigned code) const {
  const auto cid = CidOf.find(code);
  if (cid == CidOf.end()) Fault("code " + std::to_string(code) + " has no CID");
  const auto width = WidthOf.find(cid->second);
  if (width == WidthOf.end()) return 1000;  // /DW
  double value = 0;
  std::from_chars(width->second.data(), width->second.data() + width->second.size(), value);
  return value;
}

// `type0` is the object number of the outer font. The maps by number are derived from the CMaps
// and the /W text, which are kept beside them as read.
TPdfFontView ReadFont(const TPdfDocument& pdf, int type0) {
  TPdfFontView font;
  const std::string& top = pdf.Object(type0).Body;
  if (Entry(top, "/Subtype") != "/Type0") Fault("not a Type0 font: " + top);
  font.BaseFont = Entry(top, "/BaseFont");
  const std::vector<int> descendants = References(Entry(top, "/DescendantFonts"));
  if (descendants.size() != 1) Fault("not one descendant font");
  const std::string& cidFont = pdf.Object(descendants[0]).Body;
  font.Subtype = Entry(cidFont, "/Subtype");
  if (Entry(cidFont, "/BaseFont") != font.BaseFont) Fault("the CID font has another name");
  font.Widths = Entry(cidFont, "/W");
  // Runs "first[w1 w2 ...]".
  const std::vector<TOperation> widths = ParseContent(font.Widths);
  if (widths.size() != 1 || widths[0].Operands.size() != 1) Fault("/W is not one array");
  const auto& runs = widths[0].Operands[0].Items;
  if (runs.size() % 2 != 0) Fault("/W is not made of runs");
  for (std::size_t i = 0; i < runs.size(); i += 2) {
    if (runs[i].Kind != TOperand::Number || runs[i + 1].Kind != TOperand::Array)
      Fault("/W is not made of runs");
    // The number before each list is the CID of its first width, and the following ones count up:
    // "[3 [500 600] 10 [250]]" gives CID 3 the width 500, CID 4 600 and CID 10 250.
    auto cid = static_cast<unsigned>(runs[i].Value);
    for (const TOperand& width : runs[i + 1].Items) {
      if (!font.WidthOf.emplace(cid++, width.Written).second) Fault("a CID twice in /W");
    }
  }
  font.Descriptor = pdf.Object(Entry(cidFont, "/FontDescriptor")).Body;
  // The subtype decides which key holds the font file: /FontFile2 is for TrueType outlines,
  // /FontFile3 for the other formats.
  const TPdfObject& program = pdf.Object(
      Entry(font.Descriptor, font.Subtype == "/CIDFontType2" ? "/FontFile2" : "/FontFile3"));
  font.ProgramDictionary = program.Body;
  font.Program = program.Data;

  // Both CMaps must be references to stream objects; the name of a predefined encoding has no
  // object number and raises in Digits.
  font.Encoding = ReadCMap(pdf.Object(Entry(top, "/Encoding")).Data);
  font.ToUnicode = ReadCMap(pdf.Object(Entry(top, "/ToUnicode")).Data);
  for (const auto& [code, cid] : font.Encoding.CidChars)
    if (!font.CidOf.emplace(HexValue(code), static_cast<unsigned>(cid.Value)).second)
      Fault("code " + code + " twice in the encoding");
  for (const auto& [code, text] : font.ToUnicode.BfChars)
    if (!font.TextOf.emplace(HexValue(code), Utf16Text(text.Bytes)).second)
      Fault("code " + code + " twice in the text map");
  for (const auto& [low, high, text] : font.ToUnicode.BfRanges) {
    QString value = Utf16Text(text.Bytes);
    // Only the last UTF-16 unit counts up along the range: low 0001, high 0003 and text 0061 give
    // "a", "b" and "c". With a longer text, the units before the last stay the same for each code.
    for (unsigned code = HexValue(low); code <= HexValue(high); ++code) {
      font.TextOf[code] = value;
      value.back() = QChar(static_cast<char16_t>(value.back().unicode() + 1));
    }
  }
  return font;
}

// Runs through the operations in order, keeping the text state between them, and adds one run for
// each Tj, ' or TJ. Operators it does not name, such as those for paths and colours, have no
// effect on the result.
std::vector<TTextRun> ReadText(const std::string& content,
                               const std::map<std::string, TPdfFontView>& fonts) {
  std::vector<TTextRun> runs;
  // Points into `fonts`. It is null before the first Tf and after one that names an unknown font,
  // which raises only when text is drawn with it.
  const TPdfFontView* font = nullptr;
  std::string fontName, lineWidth;
  double size = 0, spacing = 0, leading = 0;
  int render = 0;
  // lineX and lineY are the start of the current line, from which Td, TD and T* move; x is the
  // pen, which moves on with each glyph.
  double lineX = 0, lineY = 0, x = 0;
  bool inText = false;
  auto number = [](const TOperation& operation, std::size_t i) {
    if (i >= operation.Operands.size() || operation.Operands[i].Kind != TOperand::Number)
      Fault(operation.Operator + " without its numbers");
    return operation.Operands[i].Value;
  };
  // Draws a string's glyphs from x on.
  auto show = [&](TTextRun& run, const std::string& bytes) {
    if (!font) Fault("text without a font");
    for (std::size_t at = 0; at < bytes.size();) {
      const auto [code, length] = font->NextCode(std::string_view(bytes).substr(at));
      at += length;
      // Each code is recorded, but text is added only where the font maps the code, and one code
      // may map to several characters. Codes and Text therefore need not be equally long.
      run.Codes.push_back(code);
      const auto text = font->TextOf.find(code);
      if (text != font->TextOf.end()) run.Text += text->second;
      // The width is in thousandths of the font size, and the character spacing is added after
      // every glyph, the last included: width 500 at size 12 with spacing 0.5 moves x by 6.5.
      x += font->Width(code) / 1000 * size + spacing;
    }
  };
  auto nextLine = [&] {
    lineY += leading;
    x = lineX;
  };
  for (const TOperation& operation : ParseContent(content)) {
    const std::string& op = operation.Operator;
    if (op == "BT") {
      inText = true;
    } else if (op == "ET") {
      inText = false;
    } else if (op == "Tf") {
      if (operation.Operands.size() != 2) Fault("Tf without its font and size");
      fontName = operation.Operands[0].Written;
      const auto found = fonts.find(fontName);
      font = found == fonts.end() ? nullptr : &found->second;
      size = number(operation, 1);
    } else if (op == "Tc") {
      spacing = number(operation, 0);
    } else if (op == "Tr") {
      render = static_cast<int>(number(operation, 0));
    } else if (op == "w") {
      lineWidth = operation.Operands.at(0).Written;
    } else if (op == "Tm") {
      // With only this matrix allowed, the scale is 1 and y is just mirrored, so positions can be
      // tracked by adding and subtracting without any matrix multiplication.
      if (number(operation, 0) != 1 || number(operation, 1) != 0 || number(operation, 2) != 0 ||
          number(operation, 3) != -1)
        Fault("a text matrix other than the device's");
      x = lineX = number(operation, 4);
      lineY = number(operation, 5);
    } else if (op == "Td" || op == "TD") {
      // The text space's y axis points up: the page's down.
      lineX += number(operation, 0);
      lineY -= number(operation, 1);
      x = lineX;
      // TD also sets the leading for later T* and ' operators: "0 -12 TD" adds 12 to lineY and
      // leaves a leading of 12, so the next T* goes down by 12 more.
      if (op == "TD") leading = -number(operation, 1);
    } else if (op == "T*") {
      nextLine();
    } else if (op == "Tj" || op == "'" || op == "TJ") {
      if (!inText) Fault(op + " outside BT ... ET");
      // Must come before the run is made, since the run copies x and lineY as its start.
      if (op == "'") nextLine();
      TTextRun run{.Font = fontName,
                   .Size = size,
                   .X = x,
                   .Y = lineY,
                   .EndX = 0,
                   .Render = render,
                   .LineWidth = lineWidth,
                   .Codes = {},
                   .Text = {}};
      const TOperand& operand = operation.Operands.at(0);
      if (op == "TJ") {
        for (const TOperand& item : operand.Items) {
          if (item.Kind == TOperand::String)
            show(run, item.Bytes);
          else
            x -= item.Value / 1000 * size;
        }
      } else {
        show(run, operand.Bytes);
      }
      // Known only now, as `show` and the TJ adjustments have moved x since the run was made.
      run.EndX = x;
      runs.push_back(std::move(run));
    }
  }
  return runs;
}
