// The print device of the spoolers that hand jobs on as PDF files: a job is drawn into a PDF
// (TPdfCanvasDevice) and its file goes where the device's output says.
#pragma once

#include <QPageLayout>
#include <memory>
#include <string>

#include "pdf/PdfCanvas.h"
#include "platform/FileDescriptor.h"
#include "printing/PrintService.h"

// Where the PDF of a job goes: a spooler's own part of the device.
class TPdfOutput {
 public:
  virtual ~TPdfOutput() = default;
  // Opens the empty file that the job `title` (UTF-8) is written to and returns its descriptor,
  // through which alone the file is written; raises EPrinter when there can be none. The device
  // closes the descriptor after Deliver or Discard.
  virtual int Open(const std::string& title) = 0;
  // Hands on the file `fd`, complete and flushed; raises EPrinter when that fails.
  virtual void Deliver(int fd, const std::string& title) = 0;
  // Drops the file `fd` of a job that was not finished; never raises.
  virtual void Discard(int fd) noexcept = 0;
};

// A device context that writes a job into a PDF file. Measures at any time; draws between StartDoc
// and EndDoc. A job still open when the device goes is discarded.
class TPdfPrintDevice : public TPrintDevice {
 public:
  // `layout`'s margins bound the printable area; coordinates are device pixels at `dpi`.
  TPdfPrintDevice(const QPageLayout& layout, int dpi, std::unique_ptr<TPdfOutput> output);
  ~TPdfPrintDevice() override;

  TDeviceMetrics Metrics() override;
  TCanvasDevice& Surface() override { return Canvas; }
  void StartDoc(const std::string& title) override;
  void StartPage() override;
  void EndPage() override {}
  void EndDoc() override;
  void AbortDoc() override;
  // Where the jobs started from now on are compressed and written.
  void SetWriting(TPdfWriting writing) { Canvas.SetWriting(writing); }

 private:
  QPageLayout Layout;
  int Dpi;
  std::unique_ptr<TPdfOutput> Output;
  TPdfCanvasDevice Canvas;
  // Drops the open file, if any.
  void DiscardOutput() noexcept;

  std::string Title;
  TFileDescriptor File;  // the open job's file
  int Pages = 0;
};
