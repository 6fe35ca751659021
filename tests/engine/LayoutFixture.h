// The layout on plain values, with no printer: the default options, the print font at 7 points on
// 600 dpi (height -58), fixed metrics (characters 30 wide, double-byte characters 60, scaled with
// the font size) and a landscape sheet of 7000 x 4800 pixels. Draw operations are painted on a
// recording canvas; new sheets and jobs are recorded among its calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/PageLayout.h"
#include "engine/SheetGeometry.h"
#include "settings/PrintOptions.h"
#include "tests/support/FakePage.h"
#include "tests/support/RecordingCanvas.h"

// The print font of the fixture at `size` points.
inline TFont PrintFontOf(int size) {
  TFont font;
  font.Name = "ＭＳ 明朝";
  font.Size = size;
  font.Pitch = TFontPitch::fpFixed;
  font.PixelsPerInch = 600;
  return font;
}

class LayoutTest : public ::testing::Test, public TDrawSink {
 protected:
  LayoutTest() { Canvas.Font = PrintFontOf(7); }

  // Paints `op` on the recording canvas; a new sheet is recorded as the start of a page.
  void Draw(const TDrawOp& op) override {
    Ops.push_back(op);
    if (op.Kind == TDrawKind::NewSheet)
      Recorder().Record(TCallKind::StartPage);
    else
      PaintOp(op, Canvas);
  }

  TTextWidthFunction Measure() {
    return [this](const TFont& font, std::string_view sjis) {
      return Canvas.Device.TextWidth(font, sjis);
    };
  }

  // A job of `documentCount` documents' request, as job set-up begins it on a sheet of
  // `width` x `height` (recorded as the start of a document and of its first page).
  void BeginJob(int documentCount = 1, int width = 7000, int height = 4800) {
    Layout.BeginRequest(documentCount);
    NextJob(width, height);
  }
  // A further job of the same request.
  void NextJob(int width = 7000, int height = 4800) {
    Recorder().Record(TCallKind::StartDoc);
    Recorder().Record(TCallKind::StartPage);
    Layout.SheetGeometry = ComputeGeometry(width, height, Canvas.Font, Options, Measure());
    CheckGeometry(Layout.SheetGeometry, Canvas.Font);
    Layout.Lines.SetFont(Canvas.Font);
    Layout.BeginJob();
  }
  // Lays out a whole document of the open job.
  void PrintDocument(const std::string& title, const std::string& text,
                     const std::string& dateTime = "09.03.24 23:59") {
    Layout.BeginDocument(title, dateTime, text, *this);
    while (Layout.LayOutPage(*this)) {
    }
  }

  TRecordingDevice& Recorder() { return Canvas.Device; }
  std::vector<TRecordedCall> TextOuts() { return Recorder().Of(TCallKind::TextOut); }

  TPrintOptions Options;
  TRecordingCanvas Canvas;
  TPageLayout Layout{Options, Measure()};
  std::vector<TDrawOp> Ops;
};

// `count` source lines "L1", "L2", ... joined by CR LF.
inline std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + (i < count ? "\r\n" : "");
  return text;
}

// With the default geometry (the fake printer's page, see FakePage.h) the first line is at
// MarginTop 120 + HeaderHeight 98 + InsetTop 30.
inline constexpr int kFirstLineY = 248;
