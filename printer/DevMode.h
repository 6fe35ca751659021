// The device-mode block: a printer's settings as one movable block of memory, as the spooler and
// the printer object exchange it. It begins with TDevMode; the backend's private part follows.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The published head of every device-mode block. Only these fields are read outside a backend.
struct TDevMode {
  std::uint32_t dmSize;         // bytes of this head
  std::uint32_t dmDriverExtra;  // bytes of the backend's private part after it
  std::uint32_t dmFields;       // which settings the printer supports (DM_ flags)
  std::int16_t dmOrientation;   // DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE
  std::int16_t dmPaperSize;     // DMPAPER number
};

inline constexpr std::uint32_t DM_ORIENTATION = 0x00000001;
inline constexpr std::uint32_t DM_PAPERSIZE = 0x00000002;
inline constexpr std::uint32_t DM_PAPERLENGTH = 0x00000004;
inline constexpr std::uint32_t DM_PAPERWIDTH = 0x00000008;
inline constexpr std::uint32_t DM_SCALE = 0x00000010;
inline constexpr std::uint32_t DM_COPIES = 0x00000100;
inline constexpr std::uint32_t DM_DEFAULTSOURCE = 0x00000200;
inline constexpr std::uint32_t DM_PRINTQUALITY = 0x00000400;
inline constexpr std::uint32_t DM_COLOR = 0x00000800;
inline constexpr std::uint32_t DM_DUPLEX = 0x00001000;
inline constexpr std::uint32_t DM_YRESOLUTION = 0x00002000;
inline constexpr std::uint32_t DM_TTOPTION = 0x00004000;
inline constexpr std::uint32_t DM_COLLATE = 0x00008000;
inline constexpr std::uint32_t DM_FORMNAME = 0x00010000;
inline constexpr std::uint32_t DM_LOGPIXELS = 0x00020000;

inline constexpr std::int16_t DMORIENT_PORTRAIT = 1;
inline constexpr std::int16_t DMORIENT_LANDSCAPE = 2;

inline constexpr std::int16_t DMPAPER_LETTER = 1;
inline constexpr std::int16_t DMPAPER_LEGAL = 5;
inline constexpr std::int16_t DMPAPER_A3 = 8;
inline constexpr std::int16_t DMPAPER_A4 = 9;
inline constexpr std::int16_t DMPAPER_A5 = 11;
inline constexpr std::int16_t DMPAPER_B4 = 12;
inline constexpr std::int16_t DMPAPER_B5 = 13;

// A movable memory block, standing in for a global memory handle. An empty pointer is no block.
using THGlobal = std::shared_ptr<std::vector<unsigned char>>;

inline THGlobal GlobalAlloc(std::size_t size) {
  return std::make_shared<std::vector<unsigned char>>(size);
}
inline std::size_t GlobalSize(const THGlobal& h) {
  return h ? h->size() : 0;
}
inline unsigned char* GlobalLock(const THGlobal& h) {
  return h ? h->data() : nullptr;
}
inline void GlobalUnlock(const THGlobal&) {}

// A fresh block holding `head` followed by `extra` private bytes.
inline THGlobal MakeDevModeBlock(TDevMode head, const std::vector<unsigned char>& extra = {}) {
  head.dmSize = sizeof(TDevMode);
  head.dmDriverExtra = static_cast<std::uint32_t>(extra.size());
  THGlobal block = GlobalAlloc(sizeof(TDevMode) + extra.size());
  std::memcpy(block->data(), &head, sizeof head);
  if (!extra.empty()) std::memcpy(block->data() + sizeof head, extra.data(), extra.size());
  return block;
}

// The head of a block (copied out, so unaligned storage is fine).
inline TDevMode ReadDevMode(const unsigned char* block) {
  TDevMode head;
  std::memcpy(&head, block, sizeof head);
  return head;
}
inline void WriteDevMode(unsigned char* block, const TDevMode& head) {
  std::memcpy(block, &head, sizeof head);
}
