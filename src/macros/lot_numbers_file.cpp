/*
 * Stores the LOT rows on disk and loads them again, leaving the JSON itself to
 * lot_numbers_json_text and parse_lot_numbers.
 */
#include "macros/lot_numbers_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/atomic_file.h"

namespace quarnel {

void write_lot_numbers(const std::filesystem::path& path, const LotRows& rows) {
  replace_file_atomically(path, lot_numbers_json_text(rows));
}

LotNumbersReading read_lot_numbers(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Tested before ec, which may also be set for a missing file.
  if (status.type() == std::filesystem::file_type::not_found) {
    return {std::nullopt, BoxRequest{BoxKind::error, "오류", "복사된 LOT 데이터가 없습니다."}};
  }
  std::ifstream in;
  if (!ec && !std::filesystem::is_directory(status)) in.open(path, std::ios::binary);
  std::stringstream content;
  if (in.is_open()) content << in.rdbuf();
  // An empty file passes this test and reaches the parser as an empty text.
  if (!in.is_open() || in.bad()) {
    return {std::nullopt, BoxRequest{BoxKind::error, "오류",
                                     "LOT 데이터 파일(lot_numbers.json)을 읽을 수 없습니다."}};
  }
  return parse_lot_numbers(content.str());
}

}  // namespace quarnel
