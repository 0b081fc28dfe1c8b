#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/euc_kr_structure.h"
#include "platform/text_decode.h"

namespace quarnel {

std::optional<std::string> decode_korean_text(std::string_view bytes, KoreanEncoding encoding) {
  if (bytes.empty()) return std::string();
  if (encoding == KoreanEncoding::euc_kr && !has_euc_kr_structure(bytes)) return std::nullopt;
  const char* from = encoding == KoreanEncoding::cp949 ? "CP949" : "EUC-KR";
  // A descriptor per call: descriptors carry shift state and must not be shared between threads.
  iconv_t descriptor = iconv_open("UTF-8", from);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return std::nullopt;

  std::string out;
  // A Korean character takes two bytes in and at most three out.
  out.resize(bytes.size() * 2 + 16);
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  bool ok = true;
  while (in_left > 0) {
    const std::size_t result = iconv(descriptor, &in_ptr, &in_left, &out_ptr, &out_left);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      const std::size_t used = static_cast<std::size_t>(out_ptr - out.data());
      out.resize(out.size() * 2);
      out_ptr = out.data() + used;
      out_left = out.size() - used;
      continue;
    }
    // EILSEQ (invalid sequence) or EINVAL (sequence cut off at the end).
    ok = false;
    break;
  }
  if (ok &&
      iconv(descriptor, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    ok = false;
  }
  iconv_close(descriptor);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(out_ptr - out.data()));
  return out;
}

}  // namespace quarnel
