// The reader's decoding of file bytes, Unicode included, and the Unicode conversions beneath it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Encoding.h"
#include "tests/fuzz/FuzzCheck.h"
#include "textinput/readFileAll.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // On the fuzzer's own buffer, so that a read past its end is caught.
  const TUtf8Census census = CountUtf8(bytes);
  FUZZ_CHECK(2 * census.Narrow + 3 * census.Wide + census.Invalid <= size);
  // Valid throughout: nothing ill-formed, not even a sequence that the end cuts off.
  FUZZ_CHECK(IsValidUtf8(bytes) == (CountUtf8(std::string(bytes) + "a").Invalid == 0));
  // Each ill-formed part becomes one replacement of at most two bytes.
  FUZZ_CHECK(Utf8ToSjis(bytes).size() <= size);
  FUZZ_CHECK(Utf8ToSjis(bytes, kGetaMark).size() <= 2 * size);
  if (IsClearlyUtf8(bytes)) FUZZ_CHECK(census.Narrow + census.Wide > 0);
  for (const bool bigEndian : {false, true}) {
    // A cut-off final unit becomes a two-byte geta mark.
    FUZZ_CHECK(Utf16ToSjis(bytes, bigEndian).size() <= size + size % 2);
  }

  for (const std::uint8_t convert : {0, 1}) {
    const std::string text = DecodeFileText(std::string(bytes), convert);
    // A damaged byte of a UTF-8 text grows into the two-byte geta mark.
    FUZZ_CHECK(text.size() <= 2 * size);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    LooksLikeText(text);
  }
  return 0;
}
