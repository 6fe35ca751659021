// Font files changed in memory for the tests.
#pragma once

#include <QByteArray>

// Sets the licence bits (fsType of the OS/2 table) of the OpenType or TrueType font `data`;
// false when it has no OS/2 table.
inline bool SetLicenceBits(QByteArray& data, unsigned fsType) {
  auto get16 = [&](qsizetype at) {
    return static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
  };
  for (int table = 0; table < get16(4); ++table) {
    const qsizetype record = 12 + 16 * table;
    if (data.mid(record, 4) != "OS/2") continue;
    const qsizetype at = (get16(record + 8) << 16 | get16(record + 10)) + 8;
    data[at] = static_cast<char>(fsType >> 8);
    data[at + 1] = static_cast<char>(fsType);
    return true;
  }
  return false;
}
