/*
 * Feeds arbitrary bytes through the reading of a spec file and compares what comes out. The bytes
 * are decoded, then two filters go over the same text and must accept the same lines in the same
 * order. Each accepted line must also evaluate to something.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "text/unicode_text.h"
#include "values/spec_file_lines.h"
#include "values/spec_file_text.h"
#include "values/spec_line.h"

using namespace quarnel;

// The reading of a spec file's bytes: encoding trial, block comments, line filter, evaluation.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto text = decode_spec_file_bytes(bytes);
  // Past this check the text is missing only for zero bytes, so the fallback below serves just the
  // empty input.
  fuzz_require(text.has_value() == !bytes.empty(), "only empty bytes fail every encoding");
  if (!text) text = decode_spec_file_fallback(bytes);
  fuzz_require(!text->encoding.empty(), "an encoding is named");

  const std::vector<SpecFileLine> lines = filter_spec_text(text->text);
  const std::vector<std::string> accepted = accepted_spec_lines(text->text);
  std::size_t accepted_count = 0;
  std::size_t previous_line = 0;
  for (const SpecFileLine& line : lines) {
    fuzz_require(line.line_number > previous_line, "line numbers increase");
    previous_line = line.line_number;
    fuzz_require(!line.text.empty(), "blank lines are left out");
    fuzz_require(decode_utf8_strict(line.text).has_value(), "line text is valid UTF-8");
    if (line.verdict != SpecLineVerdict::accepted) continue;
    // The size test comes first, so the index stays inside the list.
    fuzz_require(accepted_count < accepted.size() && accepted[accepted_count] == line.accepted_text,
                 "both filters accept the same lines");
    ++accepted_count;
    fuzz_require(!calculate_spec_value(line.accepted_text).empty(), "accepted lines evaluate");
  }
  // The loop cannot notice extra lines at the end of the second list; this does.
  fuzz_require(accepted_count == accepted.size(), "no extra accepted lines");
  return 0;
}
