/*
 * Writes a PDF from front to back through a buffered stream, counting bytes so that the
 * cross-reference table can say where each object starts. A caller takes numbers from Reserve,
 * writes one object under each, then calls Finish. Output passes through Write, which remembers
 * the first error instead of throwing, so a failed write surfaces only in CheckWritten or Finish.
 */
#include "platform/PdfFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "platform/PdfSyntax.h"
#include "platform/SysUtils.h"

namespace {

constexpr std::size_t kFileBuffer = 1 << 20;

std::string WriteError(int error) {
  return "PDFファイルに書き込めません: " + std::string(std::strerror(error));
}

}  // namespace

// One zlib stream, reset for every PDF stream.
class TPdfFile::TDeflater {
 public:
  TDeflater() {
    if (deflateInit(&Z, kFastCompression) != Z_OK) throw EOutOfMemory("メモリーを確保できません");
  }
  ~TDeflater() { deflateEnd(&Z); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // The result points into Output and holds only until the next call. deflateBound leaves room for
  // the whole result, so one deflate call with Z_FINISH has to end the stream.
  std::string_view Compress(std::string_view data, int level) {
    // The reset comes first, so that the level changes while no data is pending.
    deflateReset(&Z);
    deflateParams(&Z, level, Z_DEFAULT_STRATEGY);
    Output.resize(deflateBound(&Z, data.size()));
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    Z.avail_in = static_cast<uInt>(data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Output.data());
    Z.avail_out = static_cast<uInt>(Output.size());
    if (deflate(&Z, Z_FINISH) != Z_STREAM_END) throw EPrinter("PDFのデータを圧縮できません");
    return std::string_view(Output.data(), Output.size() - Z.avail_out);
  }

 private:
  z_stream Z{};
  std::string Output;
};

TPdfFile::TPdfFile(int fd) {
  // A copy of the descriptor, which closing the stream closes.
  TFileDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  File.reset(copy ? ::fdopen(copy.Get(), "wb") : nullptr);
  if (!File) throw EPrinter(WriteError(errno));
  // Only now does File own the descriptor; released earlier, it would leak if fdopen failed.
  copy.Release();
  // Left uninitialised: the pages of a short document's buffer are never touched.
  Buffer = std::make_unique_for_overwrite<char[]>(kFileBuffer);
  std::setvbuf(File.get(), Buffer.get(), _IOFBF, kFileBuffer);
  Deflater = std::make_unique<TDeflater>();
  Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

TPdfFile::~TPdfFile() = default;

void TPdfFile::Write(std::string_view data) {
  if (std::fwrite(data.data(), 1, data.size(), File.get()) != data.size() && !Failed) {
    Failed = true;
    Error = errno;
  }
  Position += data.size();
}

// Offsets starts with an entry for object 0, so the first number given is 1. A number never
// written would be listed as in use at offset 0.
int TPdfFile::Reserve() {
  Offsets.push_back(0);
  return static_cast<int>(Offsets.size() - 1);
}

void TPdfFile::BeginObject(int object) {
  Offsets[object] = Position;
  std::string head;
  AppendInt(head, object);
  head += " 0 obj\n";
  Write(head);
}

void TPdfFile::WriteObject(int object, std::string_view body) {
  BeginObject(object);
  Write(body);
  Write("\nendobj\n");
}

void TPdfFile::WriteStream(int object, std::string_view dictionary, std::string_view data,
                           int level) {
  // Compressed before the object begins, because /Length stands ahead of the data.
  const std::string_view body = Deflater->Compress(data, level);
  BeginObject(object);
  std::string head = "<<";
  head += dictionary;
  head += "/Length ";
  AppendInt(head, static_cast<long long>(body.size()));
  head += "/Filter/FlateDecode>>\nstream\n";
  Write(head);
  Write(body);
  Write("\nendstream\nendobj\n");
}

void TPdfFile::CheckWritten() const {
  if (Failed) throw EPrinter(WriteError(Error));
}

void TPdfFile::Finish(int root, int info) {
  const std::uint64_t xref = Position;
  std::string table = "xref\n0 ";
  AppendInt(table, static_cast<long long>(Offsets.size()));
  table += "\n0000000000 65535 f \n";
  for (std::size_t object = 1; object < Offsets.size(); ++object) {
    // Entries have a fixed 20 bytes with the line end: an object right after the 15-byte header
    // gives "0000000015 00000 n ".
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

  // Closing flushes what the buffer still holds, so a full disk may show only here. release()
  // keeps the deleter from closing the stream again.
  const bool closed = std::fclose(File.release()) == 0;
  if (!closed && !Failed) {
    Failed = true;
    Error = errno;
  }
  CheckWritten();
}
