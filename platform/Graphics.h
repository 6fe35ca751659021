// The drawing surface: TCanvas with its font and pen, drawing through a device that a printer
// backend (or a test) supplies. Text handed to a canvas is Shift_JIS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TFontPitch { fpDefault, fpVariable, fpFixed };

// Font styles as a bit set.
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// A font described by name (UTF-8 face name), size in points, pitch and style. Its height in
// device pixels follows from the size and the resolution of the surface it is on.
class TFont {
 public:
  std::string Name = "ＭＳ 明朝";
  int Size = 10;
  TFontPitch Pitch = TFontPitch::fpDefault;
  TFontStyles Style = 0;
  int PixelsPerInch = 96;

  // Negative character height in pixels: 7 points at 600 dpi is -58.
  int Height() const;
  // Sets the size in points that gives `height` pixels at the current resolution.
  void SetHeight(int height);

  bool operator==(const TFont&) const = default;
};

class TPen {
 public:
  int Width = 1;
};

// What a canvas draws on. Widths must be additive over characters (no kerning), so that the width
// of a text is the sum of the widths of its characters.
class TCanvasDevice {
 public:
  virtual ~TCanvasDevice() = default;
  virtual int TextWidth(const TFont& font, std::string_view sjis) = 0;
  virtual void TextOut(const TFont& font, int x, int y, std::string_view sjis) = 0;
  virtual void Rectangle(const TPen& pen, int x1, int y1, int x2, int y2) = 0;
};

// The drawing surface the engine uses: font and pen state over a device. The device may change
// underneath (a new page, a new job); the font and pen stay.
class TCanvas {
 public:
  TCanvas() = default;
  explicit TCanvas(TCanvasDevice* device) : Device(device) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont Font;
  TPen Pen;

  int TextWidth(std::string_view sjis);
  void TextOut(int x, int y, std::string_view sjis);
  void Rectangle(int x1, int y1, int x2, int y2);

  void SetDevice(TCanvasDevice* device) { Device = device; }
  TCanvasDevice* GetDevice() const { return Device; }

 private:
  TCanvasDevice& CheckedDevice();
  TCanvasDevice* Device = nullptr;
};
