// The ini reader on arbitrary file contents, and a write into such a file: reads stay within their
// limits, a written value reads back, and a write leaves the other keys' values alone.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/IniFiles.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

const std::string& ScratchFile() {
  static const std::string path = [] {
    char folder[] = "/tmp/quillmoor-ini-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    return std::string(folder) + "/fuzz.ini";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ScratchFile();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TIniFile ini(path);
  const char* const sections[] = {"Option", "option", "Font", "Printer", ""};
  const char* const keys[] = {"TabSpace", "tabspace", "Name", "PaperSize", ""};

  std::string before[5][5];
  for (int s = 0; s < 5; ++s) {
    for (int k = 0; k < 5; ++k) {
      before[s][k] = ini.ReadString(sections[s], keys[k],
                                    "\x01"
                                    "default");
      FUZZ_CHECK(before[s][k].size() <= TIniFile::kMaxStringLength);
      ini.ReadInteger(sections[s], keys[k], 7);
      ini.ReadBool(sections[s], keys[k], true);
    }
  }

  ini.WriteString("Font", "Name", "ＭＳ 明朝");
  FUZZ_CHECK(ini.ReadString("Font", "Name", "") == "ＭＳ 明朝");
  ini.WriteInteger("Option", "TabSpace", 12);
  FUZZ_CHECK(ini.ReadInteger("Option", "TabSpace", 0) == 12);
  // PaperSize was not written: its value, found or not, is what it was.
  FUZZ_CHECK(ini.ReadString("Printer", "PaperSize",
                            "\x01"
                            "default") == before[3][3]);
  return 0;
}
