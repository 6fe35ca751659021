// The user's print and behaviour settings: one instance for the program's run, edited in place by
// the options dialog and read by everyone at the moment of use. Integer fields are clamped into
// their ranges whenever a value is put in.
#pragma once

#include <string>

#include "platform/Graphics.h"

class TPrintOptions {
 public:
  TPrintOptions() = default;
  TPrintOptions(const TPrintOptions&) = delete;
  TPrintOptions& operator=(const TPrintOptions&) = delete;

  static constexpr int TabSpaceMin = 0, TabSpaceMax = 20;
  static constexpr int OffsetMin = 0, OffsetMax = 200;
  static constexpr int LineSpaceHeightMin = 0, LineSpaceHeightMax = 100;
  static constexpr int PageMinMin = 1, PageMinMax = 999;
  static constexpr int PageMaxMin = 1, PageMaxMax = 999;
  // Print font sizes in points; any size above a few hundred is too large for every paper.
  static constexpr int FontSizeMin = 1, FontSizeMax = 1000;

  bool SkipBlankLine = false;
  bool IgnoreConfirm = false;
  bool PrintLineNumber = false;
  bool PrintHeader = true;
  bool PrintFrameLine = true;
  bool HideTaskbar = false;
  bool NextFileWithNewSheet = true;
  bool NewPageCharAvailable = false;
  bool poLandscape = true;
  bool ChangePaperSize = true;
  std::string FontName = "ＭＳ 明朝";  // UTF-8 face name
  int FontSize = 7;                    // points
  TFontPitch FontPitch = TFontPitch::fpFixed;

  int TabSpace() const { return FTabSpace; }
  int Offset() const { return FOffset; }
  int LineSpaceHeight() const { return FLineSpaceHeight; }
  int PageMin() const { return FPageMin; }
  int PageMax() const { return FPageMax; }

  void SetTabSpace(int value) { FTabSpace = Clamp(value, TabSpaceMin, TabSpaceMax); }
  void SetOffset(int value) { FOffset = Clamp(value, OffsetMin, OffsetMax); }
  void SetLineSpaceHeight(int value) {
    FLineSpaceHeight = Clamp(value, LineSpaceHeightMin, LineSpaceHeightMax);
  }
  void SetPageMin(int value) { FPageMin = Clamp(value, PageMinMin, PageMinMax); }
  void SetPageMax(int value) { FPageMax = Clamp(value, PageMaxMin, PageMaxMax); }

  // Puts every field back to its default (a first run).
  void Reset() { *this = TPrintOptions(); }

 private:
  TPrintOptions& operator=(TPrintOptions&&) = default;

  static constexpr int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

  int FTabSpace = 4;
  int FOffset = 120;
  int FLineSpaceHeight = 0;
  int FPageMin = 1;
  int FPageMax = 999;
};

// The program's one instance.
TPrintOptions& PrintOptions();
