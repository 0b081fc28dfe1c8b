#include <windows.h>

#include <string>

#include "platform/euc_kr_structure.h"
#include "platform/text_decode.h"

namespace quarnel {

namespace {

std::optional<std::string> utf16_to_utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int wide_length = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_length,
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_length, out.data(),
                          length, nullptr, nullptr) != length) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> decode_korean_text(std::string_view bytes, KoreanEncoding encoding) {
  if (bytes.empty()) return std::string();
  if (bytes.size() > 0x7FFFFFFF) return std::nullopt;
  if (encoding == KoreanEncoding::euc_kr && !has_euc_kr_structure(bytes)) return std::nullopt;
  // Code page 949 is a superset of EUC-KR that encodes every EUC-KR pair the same way, so once
  // the bytes have EUC-KR's structure it decodes them exactly as 51949 does. It serves where
  // the system lacks 51949 (Wine has no table for it).
  const UINT code_page = encoding == KoreanEncoding::cp949 || !IsValidCodePage(51949) ? 949 : 51949;
  const int byte_length = static_cast<int>(bytes.size());
  // MB_ERR_INVALID_CHARS makes the call fail on an invalid sequence instead of substituting.
  const int length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), byte_length, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), byte_length, wide.data(),
                          length) != length) {
    return std::nullopt;
  }
  return utf16_to_utf8(wide);
}

}  // namespace quarnel
