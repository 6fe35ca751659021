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

  static constexpr int kTabSpaceMin = 0, kTabSpaceMax = 20;
  static constexpr int kOffsetMin = 0, kOffsetMax = 200;
  static constexpr int kLineSpaceHeightMin = 0, kLineSpaceHeightMax = 100;
  static constexpr int kPageMinMin = 1, kPageMinMax = 999;
  static constexpr int kPageMaxMin = 1, kPageMaxMax = 999;
  // Print font sizes in points; any size above a few hundred is too large for every paper.
  static constexpr int kFontSizeMin = 1, kFontSizeMax = 1000;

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

  void SetTabSpace(int value) { FTabSpace = Clamp(value, kTabSpaceMin, kTabSpaceMax); }
  void SetOffset(int value) { FOffset = Clamp(value, kOffsetMin, kOffsetMax); }
  void SetLineSpaceHeight(int value) {
    FLineSpaceHeight = Clamp(value, kLineSpaceHeightMin, kLineSpaceHeightMax);
  }
  void SetPageMin(int value) { FPageMin = Clamp(value, kPageMinMin, kPageMinMax); }
  void SetPageMax(int value) { FPageMax = Clamp(value, kPageMaxMin, kPageMaxMax); }

  // Puts every field back to its default (a first run).
  void Reset() { *this = TPrintOptions(); }
  // Takes every field of `other`: a snapshot that later edits of `other` leave alone.
  void Assign(const TPrintOptions& other) { *this = other; }

 private:
  // Copies only on purpose (Assign), never by accident of the program's one instance.
  TPrintOptions& operator=(const TPrintOptions&) = default;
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
