// A PDF file as it is written, front to back: numbered objects, streams compressed in zlib's format
// (FlateDecode), and at the end the cross-reference table and the trailer. Nothing is kept but the
// objects' offsets, so a document of any length takes the same memory.
//
// Objects can be compressed and written on a thread of their own while the caller draws the next
// pages: they go through a short queue (the caller waits when it is full), in the order they were
// given, so the file is the same byte for byte either way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Where a document's objects are compressed and written.
enum class TPdfWriting {
  Inline,      // by the caller, at once
  Background,  // by a thread of the file's own
};

class TPdfFile {
 public:
  // The name of the writing thread.
  static constexpr char kWriterName[] = "pdf-writer";
  // Page content compresses three times over at the fastest level, which keeps compression a
  // small part of a long job; the fonts, written once, get the usual level of zlib's format.
  static constexpr int kFastCompression = 1;
  static constexpr int kDefaultCompression = 6;

  // Background where a second processor can take the work, else Inline.
  static TPdfWriting DefaultWriting();

  // Writes into the empty file open for writing as `fd` (which stays the caller's) through a copy
  // of the descriptor. Raises EPrinter when it cannot be used, EOutOfMemory when the compressor
  // cannot start.
  explicit TPdfFile(int fd, TPdfWriting writing = DefaultWriting());
  // Stops the writing thread, dropping what it has not written yet.
  ~TPdfFile();
  TPdfFile(const TPdfFile&) = delete;
  TPdfFile& operator=(const TPdfFile&) = delete;

  // A number for an object written later.
  int Reserve();
  void WriteObject(int object, std::string body);
  // A stream object: `dictionary`'s entries (without "<<" and ">>") and `data` compressed at
  // `level`.
  void WriteStream(int object, std::string dictionary, std::string data, int level);
  // An empty string whose room a written stream's data left, for the next one.
  std::string SpareBuffer();
  // Raises what made a write fail so far: EPrinter for the file, or the compressor's error.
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
  struct TObject {
    int Number = 0;
    bool Stream = false;
    int Level = 0;
    std::string Dictionary;  // of a stream
    std::string Data;        // a stream's data, or the object's body
  };

  void Enqueue(TObject object);
  void WriteQueued();
  // Keeps a written stream's data for SpareBuffer.
  void Recycle(TObject& object);
  // Writes `object` to the file; records rather than raises a failure.
  void Put(TObject& object);
  void Write(std::string_view data);
  void BeginObject(int object);
  void Fail(int error);
  // Waits for the queue to be written (or dropped, with `drop`) and stops the thread.
  void StopWriting(bool drop);

  // The stream's buffer, declared first so that it outlives the stream: a stream closed unfinished
  // flushes into its file from the buffer.
  std::unique_ptr<char[]> Buffer;
  std::unique_ptr<std::FILE, TCloseFile> File;
  std::unique_ptr<TDeflater> Deflater;
  int Objects = 0;  // reserved so far

  // Written by whoever writes the objects; read by the caller once the queue is done.
  std::uint64_t Position = 0;
  std::vector<std::uint64_t> Offsets{0};  // by object number

  // The first failure; Failed is set once Error or Failure hold it.
  std::atomic<bool> Failed = false;
  int Error = 0;  // errno of a failed write
  std::exception_ptr Failure;

  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TObject> Queue;
  bool Stopping = false;
  std::thread Writer;

  std::mutex SpareLock;
  std::vector<std::string> Spare;
};
