// DetectCode on any bytes, and ConvertCode's choice following it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "textinput/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A view on the fuzzer's own buffer: a read past its end is caught.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TJCode code = DetectCode(text);
  FUZZ_CHECK(code >= jcAscii && code <= jcEucOrSjis);
  const std::string converted = ConvertCode(std::string(text), jcSjis);
  FUZZ_CHECK(converted.size() <= size);
  if (code != jcNewJis && code != jcOldJis && code != jcEuc) FUZZ_CHECK(converted == text);
  return 0;
}
