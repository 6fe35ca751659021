// What the PDF writer's unit tests share: Qt's application object with the tests' font file
// (fonts/TestSans.ttf, family "Quillmoor Test Sans") known to Qt and to fontconfig, variants of
// that font made in memory, files in memory to write documents into, and a locale with a decimal
// comma.
#pragma once

#include <QByteArray>
#include <QRawFont>
#include <memory>
#include <string>

#include "tests/pdf/PdfReader.h"
#include "tests/support/ScratchFolder.h"

inline constexpr char kTestFamily[] = "Quillmoor Test Sans";

// The font file's path and bytes.
std::string TestFontPath();
QByteArray TestFontData();
// The test font's bytes with "Test" of the family name replaced by `word` (four letters) and the
// licence bits of the OS/2 table (fsType) set to `fsType`.
QByteArray FontVariant(const char* word, unsigned fsType);
// The font read from its file at `pixelSize`, without hinting, so that the advances are the font's.
QRawFont TestRawFont(double pixelSize);

// An anonymous file in memory.
class TMemoryFile {
 public:
  TMemoryFile();
  ~TMemoryFile();
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  int Fd() const { return Descriptor; }
  std::string Bytes() const;

 private:
  int Descriptor;
};

// The C library's locale switched to de_DE.UTF-8 (decimal comma) while the object lives; the
// locale is compiled once into a folder of the test run's own.
class TCommaLocale {
 public:
  TCommaLocale();
  ~TCommaLocale();
  TCommaLocale(const TCommaLocale&) = delete;
  TCommaLocale& operator=(const TCommaLocale&) = delete;

 private:
  std::string Previous;
  TScopedEnv Env;
};

// The code space of an embedded font's CMap is one byte up to 7F and two bytes from 8000 on, and
// each code of its mappings is written with the digits of its range: two for one byte, four for
// two bytes. (Readers look codes up by their value: only the written form shows a slip.)
void ExpectCodesFitTheCodeSpace(const TCMap& cmap);
