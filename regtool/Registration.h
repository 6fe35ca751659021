// Registration of the product with the update checker, a separate application that may be
// installed for the current user. Below its key \Software\Tarnwell of HKEY_CURRENT_USER it reads
// one key per vendor, named by the vendor's contact address and holding "Author", "DisplayHost"
// and "InfoURL", and below that one key per product holding "DistinctName" and "Build".
#pragma once

#include <string_view>

// Writes the vendor's values when its key is new, then the product's name and build. True also
// when the update checker is not installed (nothing is written); false when anything failed, with
// the values written before the failure kept. Shows nothing.
bool RegisterWithUpdateChecker(std::string_view productKey, int build,
                               std::string_view displayName);
