/*
 * Lists a family's faces through fontconfig and copies them out, so the result outlives the font
 * set.
 */
#include "platform/FontFaces.h"

std::vector<TFontFace> FamilyFaces(FcConfig* config, const std::string& family) {
  std::vector<TFontFace> faces;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    // A font without a file is skipped; the string belongs to the set, hence the copy below.
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    // Without an index, 0 stands.
    FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
    faces.push_back({reinterpret_cast<const char*>(file), index});
  }
  if (fonts) FcFontSetDestroy(fonts);
  return faces;
}
