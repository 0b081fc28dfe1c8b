// The LOT macros' two readers of outside text: the LOT file the paste starts from and the
// first-in prompt's copied text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "macros/first_in_text.h"
#include "macros/lot_numbers_file.h"
#include "text/unicode_text.h"

namespace {

using quarnel::fuzz_require;

void check_lot_file(std::string_view bytes) {
  const quarnel::LotNumbersReading r = quarnel::parse_lot_numbers(bytes);
  fuzz_require(r.rows.has_value() != r.failure.has_value(), "either rows or a reason");
  if (r.failure) {
    fuzz_require(r.failure->title == "오류" && !r.failure->text.empty(), "the reason is shown");
    return;
  }
  // What the copy would write of these rows reads back as the same rows.
  const std::string written = quarnel::lot_numbers_json_text(*r.rows);
  fuzz_require(written.find('\n') == std::string::npos, "one line");
  const quarnel::LotNumbersReading again = quarnel::parse_lot_numbers(written);
  fuzz_require(again.rows && *again.rows == *r.rows, "written rows read back unchanged");
}

void check_first_in(std::string_view bytes) {
  const auto lot = quarnel::extract_first_in_lot(bytes);
  if (!lot) return;
  const std::u32string chars = quarnel::decode_utf8_replacing_invalid(*lot);
  fuzz_require(quarnel::trim_white_space(chars).size() == chars.size(), "no white space around");
  for (char32_t c : chars) {
    fuzz_require(c != U'\n' && c != U'\r' && c != 0x2028 && c != 0x2029, "no line break inside");
  }
  // The LOT stands in the text after a "LOT:" and before a "가".
  const std::string text(bytes);
  const std::size_t mark = text.find("LOT:");
  fuzz_require(mark != std::string::npos, "a mark was there");
  fuzz_require(text.find("가", mark) != std::string::npos, "a syllable after it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_lot_file(bytes);
  check_first_in(bytes);
  return 0;
}
