#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quarnel {

// A broken promise is a crash, so that libFuzzer keeps the input.
inline void fuzz_require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// A result is "-"?digits("."digits)? in ASCII, with exactly `decimals` digits after the point.
inline bool is_value_text(std::string_view text, int decimals) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t integer_begin = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == integer_begin) return false;
  if (decimals == 0) return i == text.size();
  if (i == text.size() || text[i] != '.') return false;
  const std::size_t fraction_begin = ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i == text.size() && i - fraction_begin == static_cast<std::size_t>(decimals);
}

}  // namespace quarnel
