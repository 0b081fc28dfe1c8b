#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// The Korean legacy encodings spec files are saved in.
enum class KoreanEncoding {
  cp949,   // Windows code page 949 (Unified Hangul Code)
  euc_kr,  // EUC-KR (code page 51949)
};

// Decodes the bytes to UTF-8, strictly: nullopt when they hold a sequence that is not valid in
// the encoding (including one cut off at the end), never a replacement character, because the
// caller tries the next encoding on failure. Empty bytes give an empty text.
std::optional<std::string> decode_korean_text(std::string_view bytes, KoreanEncoding encoding);

}  // namespace quarnel
