/*
 * Walks bytes one UTF-8 sequence at a time, with a single decoder that decides what is valid for
 * both public functions. They differ only in what they do with a broken sequence: one throws with
 * the byte's position, the other puts in a replacement character and goes on.
 */
#include "platform/utf8_text.h"

#include "platform/input_layer.h"

namespace quarnel {

namespace {

[[noreturn]] void fail(std::size_t at) {
  throw InputError("text to type is not valid UTF-8 (byte " + std::to_string(at) + ")");
}

// The code point that starts at byte i and its length in bytes; length 0 when the bytes there
// are no valid UTF-8 (bad_at tells which byte broke it).
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
  // Has a meaning only when length is 0.
  std::size_t bad_at = 0;
};

Decoded decode_at(std::string_view utf8, std::size_t i) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  int extra = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes. Anything below it is an overlong form: C0
  // 80 decodes to 0, which is under 0x80.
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
    // A sequence cut off by the end is blamed on its lead byte, a wrong continuation byte on
    // itself.
    if (i + k >= utf8.size()) return {0, 0, i};
    const auto next = static_cast<unsigned char>(utf8[i + k]);
    if ((next & 0xC0) != 0x80) return {0, 0, i + k};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0, i};
  return {cp, static_cast<std::size_t>(extra) + 1, 0};
}

}  // namespace

std::u32string utf8_to_code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Decoded d = decode_at(utf8, i);
    if (d.length == 0) fail(d.bad_at);
    out.push_back(d.cp);
    i += d.length;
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
      // Moves on by one byte, not by the length the lead promised, so a valid character right
      // behind is kept: E2 82 41 becomes two U+FFFD and then "A".
      ++i;
      continue;
    }
    out.append(bytes.substr(i, d.length));
    i += d.length;
  }
  return out;
}

}  // namespace quarnel
