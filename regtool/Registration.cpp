#include "regtool/Registration.h"

#include <string>

#include "platform/Registry.h"

namespace {

constexpr std::string_view kUpdateCheckerKey = "\\Software\\Tarnwell";

// Settings of the release, chosen at build time (the TARNWELL_* cache variables).
constexpr std::string_view kVendorKeyName = TARNWELL_VENDOR_KEY;
constexpr std::string_view kAuthor = TARNWELL_AUTHOR;
constexpr std::string_view kDisplayHost = TARNWELL_DISPLAY_HOST;
constexpr std::string_view kInfoURL = TARNWELL_INFO_URL;

}  // namespace

bool RegisterWithUpdateChecker(std::string_view productKey, int build,
                               std::string_view displayName) {
  try {
    TRegistry registry;
    // A key that cannot be opened with full access counts as the update checker being absent.
    if (!registry.OpenKey(kUpdateCheckerKey, false)) return true;
    registry.CloseKey();

    const std::string vendorKey =
        std::string(kUpdateCheckerKey) + "\\" + std::string(kVendorKeyName);
    // The vendor's values are written only with a new key; the user may have edited them since.
    // The new key appears with all its values at once: one that exists is never completed, so a
    // key left half-made would stay so.
    if (registry.OpenKey(vendorKey, false)) {
      registry.CloseKey();
    } else {
      const bool created = registry.CreateKeyWhole(vendorKey, [&registry] {
        registry.WriteString("Author", kAuthor);
        registry.WriteString("DisplayHost", kDisplayHost);
        registry.WriteString("InfoURL", kInfoURL);
      });
      if (!created) return false;
      registry.CloseKey();
    }

    if (!registry.OpenKey(vendorKey + "\\" + std::string(productKey), true)) return false;
    registry.WriteString("DistinctName", displayName);
    registry.WriteInteger("Build", build);
    return true;
  } catch (...) {
    // Registration is a courtesy to another program: any failure just ends it.
    return false;
  }
}
