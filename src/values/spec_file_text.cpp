/*
 * Reads a whole spec file as bytes and finds an encoding that fits them. Strict UTF-8 is tried
 * first, then the two Korean encodings, and Latin-1 last because it takes any byte and would
 * otherwise hide the rest. A failed read comes back as a description with readable left false;
 * once the bytes are in, a text always results, if need be through the fallback.
 */
#include "values/spec_file_text.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/text_decode.h"
#include "text/unicode_text.h"

namespace quarnel {

namespace {

constexpr char32_t byte_order_mark = U'\uFEFF';

std::u32string_view without_byte_order_mark(std::u32string_view text) {
  // Takes off a single mark at the front; any further one stays in the text.
  if (!text.empty() && text.front() == byte_order_mark) text.remove_prefix(1);
  return text;
}

std::optional<std::u32string> decode_korean(std::string_view bytes, KoreanEncoding encoding) {
  const auto utf8 = decode_korean_text(bytes, encoding);
  if (!utf8) return std::nullopt;
  // The converted text passes through the same strict decoder as a plain UTF-8 file, and a failure
  // there counts as this encoding not fitting.
  return decode_utf8_strict(*utf8);
}

std::u32string decode_latin1(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  // The cast keeps bytes from 0x80 up in range: where char is signed, E9 would otherwise widen to
  // 0xFFFFFFE9 instead of 0xE9.
  for (char b : bytes) text.push_back(static_cast<unsigned char>(b));
  return text;
}

struct FileBytes {
  bool ok = false;
  std::string bytes;
  std::string error;
};

std::string describe_failure(std::error_code code, const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return code.message() + ": '" + std::string(name.begin(), name.end()) + "'";
}

FileBytes read_file_bytes(const std::filesystem::path& path) {
  FileBytes result;
  std::error_code code;
  // A folder opens for reading on some systems and only fails at the first read.
  if (std::filesystem::is_directory(path, code)) {
    result.error = describe_failure(std::make_error_code(std::errc::is_a_directory), path);
    return result;
  }
  // Cleared so that an error left by an earlier call is not reported for this file. If the stream
  // sets none, a general I/O error stands in.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    const int error = errno != 0 ? errno : static_cast<int>(std::errc::io_error);
    result.error = describe_failure(std::error_code(error, std::generic_category()), path);
    return result;
  }
  std::string bytes;
  char buffer[1 << 16];
  // The last read usually comes up short and fails the stream although it delivered bytes, so
  // gcount decides. A file of 100000 bytes arrives as 65536 and then 34464.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (!file) break;
  }
  // Reaching the end sets only the eof and fail bits; bad means that the reading itself broke.
  if (file.bad()) {
    const int error = errno != 0 ? errno : static_cast<int>(std::errc::io_error);
    result.error = describe_failure(std::error_code(error, std::generic_category()), path);
    return result;
  }
  result.ok = true;
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace

std::optional<SpecFileText> decode_spec_file_bytes(std::string_view bytes) {
  const std::optional<std::u32string> utf8 = decode_utf8_strict(bytes);
  if (utf8) {
    const std::u32string_view text = without_byte_order_mark(*utf8);
    // The label is the same whether or not a byte-order mark was there.
    if (!text.empty()) return SpecFileText{std::u32string(text), "utf-8-sig"};
  }
  if (auto text = decode_korean(bytes, KoreanEncoding::cp949); text && !text->empty()) {
    return SpecFileText{std::move(*text), "cp949"};
  }
  if (auto text = decode_korean(bytes, KoreanEncoding::euc_kr); text && !text->empty()) {
    return SpecFileText{std::move(*text), "euc-kr"};
  }
  // Reached with valid UTF-8 only when the file is a lone byte-order mark, kept here as text.
  if (utf8 && !utf8->empty()) return SpecFileText{*utf8, "utf-8"};
  if (!bytes.empty()) return SpecFileText{decode_latin1(bytes), "latin1"};
  return std::nullopt;
}

SpecFileText decode_spec_file_fallback(std::string_view bytes) {
  const std::u32string text = decode_utf8_dropping_invalid(bytes);
  return SpecFileText{std::u32string(without_byte_order_mark(text)), "utf-8-sig"};
}

SpecFileTextReading read_spec_file_text(const std::filesystem::path& path) {
  SpecFileTextReading reading;
  FileBytes file = read_file_bytes(path);
  if (!file.ok) {
    // Every encoding attempt would fail alike; the fallback reads once more and its failure
    // is the one reported.
    file = read_file_bytes(path);
    if (!file.ok) {
      reading.error = std::move(file.error);
      return reading;
    }
  }
  reading.readable = true;
  if (auto text = decode_spec_file_bytes(file.bytes)) {
    reading.text = std::move(*text);
  } else {
    // Only an empty file gets here, as Latin-1 takes any other; its text is empty too.
    reading.text = decode_spec_file_fallback(file.bytes);
  }
  return reading;
}

}  // namespace quarnel
