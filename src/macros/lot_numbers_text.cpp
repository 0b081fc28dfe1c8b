/*
 * Turns LOT rows into JSON text and back. Reading checks from the whole down to the parts:
 * encoding, JSON syntax, the outer array, the product entries, then the LOT texts. The first check
 * that fails returns an error box without rows, so a caller does not get a partly read file.
 */
#include "macros/lot_numbers_file.h"

#include "settings/settings_json.h"
#include "text/unicode_text.h"

namespace quarnel {

namespace {

const std::string AGAIN = "\nLOT 스캔 복사를 다시 실행해 주세요.";

LotNumbersReading failed_reading(std::string text) {
  return {std::nullopt, BoxRequest{BoxKind::error, "오류", std::move(text)}};
}

}  // namespace

std::string lot_numbers_json_text(const LotRows& rows) {
  std::string out = "[";
  // The separator goes before all elements but the first, so {{"A", "B"}, {}} becomes [["A", "B"],
  // []] and no rows at all become [].
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += ", ";
    out += '[';
    for (std::size_t k = 0; k < rows[r].size(); ++k) {
      if (k > 0) out += ", ";
      append_json_string(out, rows[r][k]);
    }
    out += ']';
  }
  out += ']';
  return out;
}

LotNumbersReading parse_lot_numbers(std::string_view bytes) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  // substr stops at the end of a shorter input, so an empty or one-byte file is compared without
  // reading past it.
  if (bytes.substr(0, bom.size()) == bom) bytes.remove_prefix(bom.size());
  if (!is_valid_utf8(bytes)) {
    return failed_reading("LOT 데이터 파일(lot_numbers.json)이 UTF-8 텍스트가 아닙니다." + AGAIN);
  }
  const std::optional<Value> json = parse_json(bytes);
  if (!json) {
    return failed_reading("LOT 데이터 파일(lot_numbers.json)의 내용이 올바른 JSON이 아닙니다." +
                          AGAIN);
  }
  const auto* outer = std::get_if<Array>(&json->data);
  if (outer == nullptr) {
    return failed_reading("LOT 데이터 파일(lot_numbers.json)의 내용이 제품별 LOT 목록이 아닙니다." +
                          AGAIN);
  }
  LotRows rows;
  rows.reserve(outer->size());
  for (std::size_t r = 0; r < outer->size(); ++r) {
    // Positions in the messages count from 1: a number in place of the second product's list is
    // reported as entry 2.
    const auto* inner = std::get_if<Array>(&(*outer)[r].data);
    if (inner == nullptr) {
      return failed_reading("LOT 데이터 파일(lot_numbers.json)의 " + std::to_string(r + 1) +
                            "번째 제품 항목이 LOT 목록이 아닙니다." + AGAIN);
    }
    auto& lots = rows.emplace_back();
    lots.reserve(inner->size());
    for (std::size_t k = 0; k < inner->size(); ++k) {
      const auto* lot = std::get_if<std::string>(&(*inner)[k].data);
      if (lot == nullptr) {
        return failed_reading("LOT 데이터 파일(lot_numbers.json)의 " + std::to_string(r + 1) +
                              "번째 제품 항목의 " + std::to_string(k + 1) +
                              "번째 값이 LOT 번호(문자열)가 아닙니다." + AGAIN);
      }
      // The reader lets a lone surrogate escape ("\udc00") through as bytes that are no
      // UTF-8; such a LOT could neither be typed nor written back.
      if (!is_valid_utf8(*lot)) {
        return failed_reading("LOT 데이터 파일(lot_numbers.json)의 " + std::to_string(r + 1) +
                              "번째 제품 항목의 " + std::to_string(k + 1) +
                              "번째 값에 쓸 수 없는 문자가 있습니다." + AGAIN);
      }
      lots.push_back(*lot);
    }
  }
  // An outer [] gets here with zero rows and counts as a success, so rows being set does not mean
  // there is a LOT to paste.
  return {std::move(rows), std::nullopt};
}

}  // namespace quarnel
