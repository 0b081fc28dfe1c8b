/*
 * Converts between UTF-8 bytes and code points. Every reader walks the bytes through decode_at,
 * which judges one sequence at a time, and they differ only in what they do when it reports length
 * 0: stop, skip the byte or put U+FFFD in its place. After such a byte they move on by one, so a
 * valid sequence right behind a broken one is still found.
 */
#include "text/unicode_text.h"

namespace quarnel {

namespace {

// The code point that starts at byte i and its length in bytes; length 0 when the bytes there
// are no valid UTF-8 (bad_at tells which byte broke it).
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
  std::size_t bad_at = 0;
};

// Needs i < bytes.size(). The lead byte fixes how many continuation bytes follow and the smallest
// value that length may carry; each continuation byte then adds six bits. E2 82 AC starts with 2,
// becomes 0x82 and ends as 0x20AC with length 3.
Decoded decode_at(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    return {lead, 1, 0};
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
    min = 0x10000;
  } else {
    return {0, 0, i};
  }
  for (int k = 1; k <= extra; ++k) {
    // A sequence cut off by the end of the input is blamed on its lead byte, as there is no later
    // byte to point at.
    if (i + k >= bytes.size()) return {0, 0, i};
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    // Here the lead is fine and the byte at i + k is the culprit: for E2 41 that is the 41.
    if ((next & 0xC0) != 0x80) return {0, 0, i + k};
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms, values past U+10FFFF and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0, i};
  // Reached only with cp at or above min, so C0 80, which would give 0 under a minimum of 0x80,
  // has been turned down.
  return {cp, static_cast<std::size_t>(extra) + 1, 0};
}

enum class InvalidBytes { fail, drop, replace };

// False, with out incomplete, at the first invalid byte when the policy is to fail.
bool decode_utf8(std::string_view bytes, InvalidBytes policy, std::u32string& out) {
  out.clear();
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Decoded d = decode_at(bytes, i);
    if (d.length == 0) {
      if (policy == InvalidBytes::fail) return false;
      if (policy == InvalidBytes::replace) out.push_back(U'\uFFFD');
      // One byte, not the whole broken sequence: E2 82 41 under replace gives U+FFFD for E2,
      // another for the stray 82, and then "A".
      ++i;
      continue;
    }
    out.push_back(d.cp);
    i += d.length;
  }
  return true;
}

}  // namespace

std::optional<std::u32string> decode_utf8_strict(std::string_view bytes) {
  std::u32string out;
  if (!decode_utf8(bytes, InvalidBytes::fail, out)) return std::nullopt;
  return out;
}

std::optional<std::size_t> invalid_utf8_at(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Decoded d = decode_at(bytes, i);
    if (d.length == 0) return d.bad_at;
    i += d.length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !invalid_utf8_at(bytes).has_value(); }

std::u32string decode_utf8_dropping_invalid(std::string_view bytes) {
  std::u32string out;
  decode_utf8(bytes, InvalidBytes::drop, out);
  return out;
}

std::u32string decode_utf8_replacing_invalid(std::string_view bytes) {
  std::u32string out;
  decode_utf8(bytes, InvalidBytes::replace, out);
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Top four bits, then two groups of six: 0x20AC gives E2, 82, AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string utf8_repaired(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Decoded d = decode_at(bytes, i);
    if (d.length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    // Valid sequences are copied as they are, without decoding and encoding them again.
    out.append(bytes.substr(i, d.length));
    i += d.length;
  }
  return out;
}

}  // namespace quarnel
