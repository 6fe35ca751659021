/*
 * Starts one offscreen Qt application before the first test and loads the test font into it, so
 * later code can find the font by family as well as by path. The font helpers start from that same
 * file, and the variants are edited copies of its bytes. Failures in setup or in a helper are
 * thrown as exceptions, while the CMap check reports through googletest expectations.
 */
#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/FontBytes.h"

namespace {

class TPdfTestEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // The final 0 keeps a platform already set in the environment. This has to precede the
    // application, which picks its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App = std::make_unique<QGuiApplication>(Argc, Argv);
    // Qt's fontconfig database also hands the file to fontconfig, where the writer finds the face's
    // file to cut subsets from.
    const QStringList families = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFont(QString::fromStdString(TestFontPath())));
    if (families != QStringList{kTestFamily})
      throw std::runtime_error("the test font did not load: " + TestFontPath());
  }
  void TearDown() override { App.reset(); }

 private:
  // QGuiApplication keeps references to the count and the array, so they are members declared
  // before App and outlive it.
  int Argc = 1;
  char Name[16] = "pdf_unit_tests";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QGuiApplication> App;
};

// Registered during static initialisation, before main runs the tests; googletest owns and deletes
// the object.
[[maybe_unused]] testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new TPdfTestEnvironment);

}  // namespace

std::string TestFontPath() {
  return QUILLMOOR_TEST_FONT;
}

QByteArray TestFontData() {
  QFile file(QString::fromStdString(TestFontPath()));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + TestFontPath());
  return file.readAll();
}

// Replaces both spellings of the name, spaced and unspaced, as big-endian UTF-16. Four letters for
// "Test" keep the data's length, so the font's table offsets still hold.
QByteArray FontVariant(const char* word, unsigned fsType) {
  QByteArray data = TestFontData();
  auto utf16 = [](const char* text) {
    QByteArray wide;
    for (const char* c = text; *c; ++c) wide.append('\0').append(*c);
    return wide;
  };
  data.replace(utf16(" Test "), utf16((std::string(" ") + word + " ").c_str()));
  data.replace(utf16("QuillmoorTestSans"),
               utf16((std::string("Quillmoor") + word + "Sans").c_str()));
  SetLicenceBits(data, fsType);
  return data;
}

QRawFont TestRawFont(double pixelSize) {
  return QRawFont(QString::fromStdString(TestFontPath()), pixelSize, QFont::PreferNoHinting);
}

TMemoryFile::TMemoryFile() : Descriptor(memfd_create("pdf", MFD_CLOEXEC)) {
  if (Descriptor < 0) throw std::runtime_error("memfd_create failed");
}

TMemoryFile::~TMemoryFile() {
  close(Descriptor);
}

std::string TMemoryFile::Bytes() const {
  std::string bytes;
  char buffer[65536];
  for (off_t at = 0;;) {
    // Reading at an explicit offset leaves the descriptor's own position alone, so a writer can
    // carry on afterwards.
    const ssize_t got = pread(Descriptor, buffer, sizeof buffer, at);
    if (got < 0) throw std::runtime_error("cannot read the file in memory");
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

TCommaLocale::TCommaLocale() : Previous(std::setlocale(LC_ALL, nullptr)) {
  // Compiled from the locales package's sources: the machine's own set is left alone.
  static const TScratchFolder folder;
  // Runs once per process; a failure is remembered too, and each later construction throws.
  static const bool compiled =
      std::system(("localedef -i de_DE -f UTF-8 '" + folder / "de_DE.UTF-8" + "' >/dev/null 2>&1")
                      .c_str()) == 0;
  if (!compiled) throw std::runtime_error("localedef needs the locales package");
  Env.Set("LOCPATH", folder.Path().string());
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) throw std::runtime_error("no de_DE.UTF-8 locale");
  char decimal[8];
  std::snprintf(decimal, sizeof decimal, "%.1f", 0.5);
  if (std::string(decimal) != "0,5") throw std::runtime_error("the locale writes no decimal comma");
}

// Runs before Env is destroyed, so LOCPATH is still set while the earlier locale returns.
TCommaLocale::~TCommaLocale() {
  std::setlocale(LC_ALL, Previous.c_str());
}

void ExpectCodesFitTheCodeSpace(const TCMap& cmap) {
  // Stops here on a wrong count, since both entries are indexed below.
  ASSERT_EQ(cmap.CodeSpace.size(), 2u);
  EXPECT_EQ(cmap.CodeSpace[0].Low + cmap.CodeSpace[0].High, "007F");
  EXPECT_EQ(cmap.CodeSpace[1].Low + cmap.CodeSpace[1].High, "8000FFFF");
  auto check = [](const std::string& code, const char* what) {
    const unsigned long value = std::stoul(code, nullptr, 16);
    // "41" passes, but "0041" has the same value with four digits and fails.
    EXPECT_EQ(code.size(), value < 0x80 ? 2u : 4u) << what << " <" << code << ">";
    EXPECT_TRUE(value < 0x80 || value >= 0x8000) << what << " <" << code << "> is no code";
  };
  for (const auto& mapping : cmap.CidChars) check(mapping.Code, "cidchar");
  for (const auto& mapping : cmap.BfChars) check(mapping.Code, "bfchar");
  for (const auto& range : cmap.BfRanges) {
    check(range.Low, "bfrange");
    check(range.High, "bfrange");
  }
}
