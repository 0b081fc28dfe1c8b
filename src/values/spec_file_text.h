#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// The text of a spec file and the encoding it was read in: "utf-8-sig", "cp949", "euc-kr",
// "utf-8" or "latin1".
struct SpecFileText {
  std::u32string text;
  std::string encoding;
};

// The encoding trial: the first of utf-8-sig, cp949, euc-kr, utf-8 and latin1 that decodes the
// bytes strictly into a non-empty text. nullopt when none does, which only empty bytes cause.
std::optional<SpecFileText> decode_spec_file_bytes(std::string_view bytes);

// The text when no encoding gave one: UTF-8 with the byte-order mark dropped and invalid bytes
// left out.
SpecFileText decode_spec_file_fallback(std::string_view bytes);

// The whole file read and decoded; error holds the system's description when the file could
// not be opened or read (text is then empty).
struct SpecFileTextReading {
  bool readable = false;
  SpecFileText text;
  std::string error;
};
SpecFileTextReading read_spec_file_text(const std::filesystem::path& path);

}  // namespace quarnel
