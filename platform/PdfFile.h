// A PDF file as it is written, front to back: numbered objects, streams compressed with zlib, and
// at the end the cross-reference table and the trailer. Nothing is kept but the objects' offsets,
// so a document of any length takes the same memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TPdfFile {
 public:
  // Page content compresses several times over at zlib's fastest level, which keeps compression
  // a small part of a long job; the fonts, written once, get the default level.
  static constexpr int kFastCompression = 1;
  static constexpr int kDefaultCompression = -1;

  // Writes into the empty file open for writing as `fd` (which stays the caller's) through a copy
  // of the descriptor. Raises EPrinter when it cannot be used, EOutOfMemory when zlib cannot start.
  explicit TPdfFile(int fd);
  ~TPdfFile();
  TPdfFile(const TPdfFile&) = delete;
  TPdfFile& operator=(const TPdfFile&) = delete;

  // A number for an object written later.
  int Reserve();
  void WriteObject(int object, std::string_view body);
  // A stream object: `dictionary`'s entries (without "<<" and ">>") and `data` compressed at
  // `level`.
  void WriteStream(int object, std::string_view dictionary, std::string_view data, int level);
  // Raises EPrinter when a write has failed so far.
  void CheckWritten() const;
  // Writes the cross-reference table and the trailer with the catalog `root` and the document
  // information `info`, and flushes everything to the file; raises EPrinter when anything could
  // not be written.
  void Finish(int root, int info);

 private:
  struct TCloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  class TDeflater;

  void Write(std::string_view data);
  void BeginObject(int object);

  // The stream's buffer, declared first so that it outlives the stream: a stream closed unfinished
  // flushes into its file from the buffer.
  std::unique_ptr<char[]> Buffer;
  std::unique_ptr<std::FILE, TCloseFile> File;
  std::unique_ptr<TDeflater> Deflater;
  bool Failed = false;
  int Error = 0;  // errno of the first failed write
  std::uint64_t Position = 0;
  std::vector<std::uint64_t> Offsets{0};  // by object number
};
