// The file's frame: objects in the order given, each where the cross-reference table says, streams
// exactly as long as their /Length and inflating to what was given, the same bytes whether the
// objects are written by the caller or on the writer's thread.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "pdf/PdfFile.h"
#include "platform/SysUtils.h"
#include "tests/pdf/PdfReader.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/ExpectThrow.h"

namespace {

using testing::HasSubstr;

// Digits in random order: data that hardly compresses.
std::string RandomDigits(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> digit('0', '9');
  std::string data(size, '0');
  for (char& c : data) c = static_cast<char>(digit(random));
  return data;
}

struct TWritten {
  int Number;
  bool Stream;
  std::string Dictionary, Data;
};

// Objects of every kind: plain, empty and binary streams (every byte value, "endstream" inside),
// one larger than the file's buffer, at both compression levels; the catalog and the document
// information reserved first and written last.
std::vector<TWritten> WriteSample(TPdfFile& file, int& catalog, int& info) {
  catalog = file.Reserve();
  info = file.Reserve();
  std::string binary;
  for (int i = 0; i < 512; ++i) binary += static_cast<char>(i);
  binary += "\nendstream\nendobj\n";
  std::vector<TWritten> written = {
      {file.Reserve(), false, "", "<</Type/Pages/Kids[]/Count 0>>"},
      {file.Reserve(), true, "", ""},
      {file.Reserve(), true, "/Type/XObject", binary},
      {file.Reserve(), true, "", RandomDigits(3 << 20, 1)},
      {file.Reserve(), false, "", "(a string) [1 2 3]"},
  };
  int level = 0;
  for (const TWritten& object : written) {
    if (object.Stream)
      file.WriteStream(object.Number, object.Dictionary, object.Data,
                       ++level % 2 ? TPdfFile::kFastCompression : TPdfFile::kDefaultCompression);
    else
      file.WriteObject(object.Number, object.Data);
  }
  written.push_back({info, false, "", "<</Producer(test)>>"});
  written.push_back({catalog, false, "", "<</Type/Catalog>>"});
  file.WriteObject(info, written[written.size() - 2].Data);
  file.WriteObject(catalog, written.back().Data);
  return written;
}

TEST(PdfFileTest, ObjectsAreWhereTheTableSaysAndTheSameOnEitherThread) {
  std::string files[2];
  for (const TPdfWriting writing : {TPdfWriting::Inline, TPdfWriting::Background}) {
    SCOPED_TRACE(writing == TPdfWriting::Inline ? "inline" : "background");
    const TMemoryFile memory;
    int catalog = 0, info = 0;
    std::vector<TWritten> written;
    {
      TPdfFile file(memory.Fd(), writing);
      written = WriteSample(file, catalog, info);
      file.Finish(catalog, info);
    }
    EXPECT_NE(fcntl(memory.Fd(), F_GETFD), -1) << "the caller's descriptor stays open";
    const std::string bytes = memory.Bytes();
    const TPdfDocument pdf = ReadPdf(bytes);
    EXPECT_EQ(Entry(pdf.Trailer, "/Root"), std::to_string(catalog) + " 0 R");
    EXPECT_EQ(Entry(pdf.Trailer, "/Info"), std::to_string(info) + " 0 R");
    ASSERT_EQ(pdf.Objects.size(), written.size());
    std::size_t previous = 0;
    for (const TWritten& object : written) {
      SCOPED_TRACE("object " + std::to_string(object.Number));
      const TPdfObject& read = pdf.Object(object.Number);
      EXPECT_GT(read.Offset, previous) << "objects follow in the order they were given";
      previous = read.Offset;
      EXPECT_EQ(read.Stream, object.Stream);
      if (object.Stream) {
        EXPECT_THAT(read.Body, testing::MatchesRegex("<<" + object.Dictionary +
                                                     "/Length [0-9]+/Filter/FlateDecode>>"));
        EXPECT_TRUE(read.Data == object.Data) << read.Data.size() << " bytes inflated";
      } else {
        EXPECT_EQ(read.Body, object.Data);
      }
    }
    files[writing == TPdfWriting::Inline ? 0 : 1] = bytes;
  }
  EXPECT_TRUE(files[0] == files[1]) << "the writer's thread wrote other bytes";
}

// A write that fails (the device is full), also in the middle of the objects on the writer's
// thread, is raised as the printer's error by Finish at the latest.
TEST(PdfFileTest, FailedWriteIsRaised) {
  for (const TPdfWriting writing : {TPdfWriting::Inline, TPdfWriting::Background}) {
    SCOPED_TRACE(writing == TPdfWriting::Inline ? "inline" : "background");
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ExpectThrowWithMessage<EPrinter>(
        [&] {
          TPdfFile file(fd, writing);
          int catalog = 0, info = 0;
          WriteSample(file, catalog, info);
          file.Finish(catalog, info);
        },
        HasSubstr(std::strerror(ENOSPC)));
    close(fd);
  }
}

// A file given up before its end stops its writer with what was queued dropped; the caller's
// descriptor stays open and the file begins as a PDF.
TEST(PdfFileTest, FileGivenUpLeavesTheDescriptorOpen) {
  const TMemoryFile memory;
  {
    TPdfFile file(memory.Fd(), TPdfWriting::Background);
    for (int i = 0; i < 8; ++i)
      file.WriteStream(file.Reserve(), "", RandomDigits(1 << 20, i), TPdfFile::kFastCompression);
  }
  EXPECT_NE(fcntl(memory.Fd(), F_GETFD), -1);
  EXPECT_THAT(memory.Bytes(), testing::StartsWith("%PDF-1.4\n"));
}

}  // namespace
