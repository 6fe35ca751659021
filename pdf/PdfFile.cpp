/*
 * Turns PDF objects into the bytes of one file and remembers where each began. WriteObject and
 * WriteStream pass an object to Enqueue, which runs Put at once or queues it for the thread in
 * WriteQueued; Put compresses stream data and writes it behind the header from BeginObject, which
 * notes the offset. Position, Offsets and the deflater have no lock: the writer uses them while it
 * runs, the caller before it starts and after StopWriting has joined it. Numbers come from
 * Reserve, and Finish comes last because it closes the stream.
 */
#include "pdf/PdfFile.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "pdf/PdfSyntax.h"
#include "platform/FileDescriptor.h"
#include "platform/SysUtils.h"

namespace {

constexpr std::size_t kFileBuffer = 1 << 20;

std::string WriteError(int error) {
  return "PDFファイルに書き込めません: " + std::string(std::strerror(error));
}

}  // namespace

// Compresses in the zlib format with libdeflate, which takes about half of zlib's time at its
// fastest level and makes smaller streams. A compressor per level, made at its first use.
class TPdfFile::TDeflater {
 public:
  // Makes the fast compressor up front, so that a lack of memory for it shows when the file is
  // constructed and not in the middle of a document.
  TDeflater() { Compressor(kFastCompression); }

  // The result points into Output and holds until the next call, which may overwrite or replace
  // that buffer.
  std::string_view Compress(std::string_view data, int level) {
    libdeflate_compressor* compressor = Compressor(level);
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, data.size());
    if (bound > Room) {
      Output = std::make_unique_for_overwrite<char[]>(bound);
      Room = bound;
    }
    const std::size_t size =
        libdeflate_zlib_compress(compressor, data.data(), data.size(), Output.get(), Room);
    if (size == 0) throw EPrinter("PDFのデータを圧縮できません");
    return std::string_view(Output.get(), size);
  }

 private:
  struct TFree {
    void operator()(libdeflate_compressor* compressor) const {
      libdeflate_free_compressor(compressor);
    }
  };

  libdeflate_compressor* Compressor(int level) {
    auto& compressor = Compressors[level];
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
    if (!compressor) throw EOutOfMemory("メモリーを確保できません");
    return compressor.get();
  }

  std::map<int, std::unique_ptr<libdeflate_compressor, TFree>> Compressors;
  std::unique_ptr<char[]> Output;
  std::size_t Room = 0;
};

namespace {

// Pages waiting to be written: enough to keep the writer busy while a page is drawn, few enough
// that a long document takes no more memory than a short one.
constexpr std::size_t kQueuedObjects = 4;

}  // namespace

// hardware_concurrency may return 0 when the count is unknown; that also gives Inline.
TPdfWriting TPdfFile::DefaultWriting() {
  return std::thread::hardware_concurrency() > 1 ? TPdfWriting::Background : TPdfWriting::Inline;
}

TPdfFile::TPdfFile(int fd, TPdfWriting writing) {
  // A copy of the descriptor, which closing the stream closes.
  TFileDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  // An invalid copy skips fdopen, so errno in the throw below is still the one fcntl set.
  File.reset(copy ? ::fdopen(copy.Get(), "wb") : nullptr);
  if (!File) throw EPrinter(WriteError(errno));
  copy.Release();
  // Left uninitialised: the pages of a short document's buffer are never touched.
  Buffer = std::make_unique_for_overwrite<char[]>(kFileBuffer);
  std::setvbuf(File.get(), Buffer.get(), _IOFBF, kFileBuffer);
  Deflater = std::make_unique<TDeflater>();
  // Goes out before the thread starts, so Position already counts the header when the first
  // object's offset is taken.
  Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  Spare.reserve(kQueuedObjects);  // so that the writer never has to allocate to recycle
  if (writing == TPdfWriting::Background) {
    try {
      Writer = std::thread([this] { WriteQueued(); });
    } catch (const std::system_error&) {
      // No thread to be had: the caller writes, as on a single processor.
    }
  }
}

TPdfFile::~TPdfFile() {
  StopWriting(true);
}

// Does nothing without a running thread, so the destructor may follow a Finish that has already
// joined it.
void TPdfFile::StopWriting(bool drop) {
  if (!Writer.joinable()) return;
  {
    const std::lock_guard hold(Lock);
    if (drop) Queue.clear();
    Stopping = true;
  }
  Changed.notify_all();
  Writer.join();
}

// Blocks while kQueuedObjects are waiting: with four queued, the fifth call sleeps until the
// writer takes one. The object being written no longer counts.
void TPdfFile::Enqueue(TObject object) {
  if (!Writer.joinable()) {
    Put(object);
    Recycle(object);
    return;
  }
  {
    std::unique_lock hold(Lock);
    Changed.wait(hold, [&] { return Queue.size() < kQueuedObjects; });
    Queue.push_back(std::move(object));
  }
  // One condition variable serves both the caller waiting for room and the writer waiting for
  // work.
  Changed.notify_all();
}

void TPdfFile::WriteQueued() {
  // Named for whoever looks at the process's threads.
  ::pthread_setname_np(::pthread_self(), kWriterName);
  std::unique_lock hold(Lock);
  for (;;) {
    Changed.wait(hold, [&] { return Stopping || !Queue.empty(); });
    // Stopping alone does not end the loop: what is still queued gets written first, which Finish
    // relies on.
    if (Queue.empty()) return;
    TObject object = std::move(Queue.front());
    Queue.pop_front();
    // Compressing and writing run without Lock, so the caller can queue the next page meanwhile.
    hold.unlock();
    Changed.notify_all();
    Put(object);
    Recycle(object);
    hold.lock();
  }
}

void TPdfFile::Recycle(TObject& object) {
  if (!object.Stream) return;
  const std::lock_guard hold(SpareLock);
  if (Spare.size() < kQueuedObjects) Spare.push_back(std::move(object.Data));
}

std::string TPdfFile::SpareBuffer() {
  std::string buffer;
  const std::lock_guard hold(SpareLock);
  if (!Spare.empty()) {
    buffer = std::move(Spare.back());
    Spare.pop_back();
    // Drops the old bytes but keeps the capacity, which is what the next page is after.
    buffer.clear();
  }
  return buffer;
}

// Keeps the first error. Error is stored before the atomic Failed, so a thread that sees Failed
// set can read it.
void TPdfFile::Fail(int error) {
  if (Failed) return;
  Error = error;
  Failed = true;
}

void TPdfFile::Put(TObject& object) {
  if (Failed) return;  // the job is lost: nothing more is worth the time
  try {
    if (!object.Stream) {
      BeginObject(object.Number);
      Write(object.Data);
      Write("\nendobj\n");
      return;
    }
    // Compressed before anything of the object is written, because /Length needs the size and a
    // failure here then leaves no half-written object.
    const std::string_view body = Deflater->Compress(object.Data, object.Level);
    BeginObject(object.Number);
    std::string head = "<<";
    head += object.Dictionary;
    head += "/Length ";
    AppendInt(head, static_cast<long long>(body.size()));
    head += "/Filter/FlateDecode>>\nstream\n";
    Write(head);
    Write(body);
    Write("\nendstream\nendobj\n");
  } catch (...) {
    // An exception leaving the writing thread would end the program; it is kept here and
    // CheckWritten raises it in the caller.
    Failure = std::current_exception();
    Failed = true;
  }
}

void TPdfFile::Write(std::string_view data) {
  if (std::fwrite(data.data(), 1, data.size(), File.get()) != data.size()) Fail(errno);
  Position += data.size();
}

int TPdfFile::Reserve() {
  return ++Objects;
}

void TPdfFile::BeginObject(int object) {
  // Objects may be written in another order than they were reserved, so the table grows to the
  // highest number seen.
  if (Offsets.size() <= static_cast<std::size_t>(object)) Offsets.resize(object + 1);
  Offsets[object] = Position;
  std::string head;
  AppendInt(head, object);
  head += " 0 obj\n";
  Write(head);
}

void TPdfFile::WriteObject(int object, std::string body) {
  Enqueue(
      {.Number = object, .Stream = false, .Level = 0, .Dictionary = {}, .Data = std::move(body)});
}

void TPdfFile::WriteStream(int object, std::string dictionary, std::string data, int level) {
  Enqueue({.Number = object,
           .Stream = true,
           .Level = level,
           .Dictionary = std::move(dictionary),
           .Data = std::move(data)});
}

void TPdfFile::CheckWritten() const {
  if (!Failed) return;
  if (Failure) std::rethrow_exception(Failure);
  throw EPrinter(WriteError(Error));
}

void TPdfFile::Finish(int root, int info) {
  StopWriting(false);
  Offsets.resize(Objects + 1);
  const std::uint64_t xref = Position;
  std::string table = "xref\n0 ";
  AppendInt(table, static_cast<long long>(Offsets.size()));
  table += "\n0000000000 65535 f \n";
  for (std::size_t object = 1; object < Offsets.size(); ++object) {
    // Readers find an entry by its number, so each takes exactly 20 bytes: offset 1234 gives
    // "0000001234", then " 00000 n " and the line end.
    AppendPadded(table, static_cast<long long>(Offsets[object]), 10);
    table += " 00000 n \n";
  }
  table += "trailer\n<</Size ";
  AppendInt(table, static_cast<long long>(Offsets.size()));
  table += "/Root ";
  AppendInt(table, root);
  table += " 0 R/Info ";
  AppendInt(table, info);
  table += " 0 R>>\nstartxref\n";
  AppendInt(table, static_cast<long long>(xref));
  table += "\n%%EOF\n";
  Write(table);

  // Closing flushes the buffer, so a full disk may show just here. release() keeps the deleter
  // from closing the stream again.
  if (std::fclose(File.release()) != 0) Fail(errno);
  CheckWritten();
}
