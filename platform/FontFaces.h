// The font faces fontconfig has of a family.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

struct TFontFace {
  std::string File;
  int Index = 0;  // of the face in its file
};

// The faces of `family` in the configuration `config` (null: the current one).
std::vector<TFontFace> FamilyFaces(FcConfig* config, const std::string& family);
