#pragma once

#include <string_view>

namespace quarnel {

// EUC-KR has single ASCII bytes and pairs of bytes 0xA1-0xFE, nothing else. Some converters
// let the bytes 0x80-0xA0 through as C1 controls, which would make EUC-KR accept files that
// are not Korean text at all; this test runs before the converter so they fail the same way
// everywhere. Which pairs are assigned is left to the converter.
inline bool has_euc_kr_structure(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    if (b < 0xA1 || b == 0xFF || i + 1 == bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[++i]);
    if (trail < 0xA1 || trail == 0xFF) return false;
  }
  return true;
}

}  // namespace quarnel
