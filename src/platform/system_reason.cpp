/*
 * Builds an operator's message from an error code: the code's portable condition picks a Korean
 * sentence, and the system's own wording follows in brackets. A condition without a sentence here
 * gets a general one, so the text is never empty.
 */
#include "platform/system_reason.h"

namespace quarnel {

namespace {

const char* korean_sentence(const std::error_condition& condition) {
  // Another category may use the same number for something else, so the value is read as std::errc
  // only when the condition is a generic one.
  if (condition.category() != std::generic_category()) return nullptr;
  switch (static_cast<std::errc>(condition.value())) {
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
      return "쓰기 권한이 없습니다.";
    case std::errc::read_only_file_system:
      return "읽기 전용 디스크입니다.";
    case std::errc::no_space_on_device:
    case std::errc::file_too_large:
      return "디스크 공간이 부족합니다.";
    case std::errc::no_such_file_or_directory:
    case std::errc::not_a_directory:
      return "파일이나 폴더가 없습니다.";
    case std::errc::is_a_directory:
      return "파일 자리에 폴더가 있습니다.";
    case std::errc::device_or_resource_busy:
    case std::errc::text_file_busy:
      return "다른 프로그램이 파일을 쓰고 있습니다.";
    case std::errc::io_error:
      return "디스크를 읽거나 쓰지 못했습니다.";
    case std::errc::too_many_files_open:
    case std::errc::too_many_files_open_in_system:
    case std::errc::not_enough_memory:
      return "시스템 자원이 부족합니다.";
    case std::errc::filename_too_long:
      return "파일 경로가 너무 깁니다.";
    default:
      return nullptr;
  }
}

}  // namespace

std::string korean_system_reason(const std::error_code& error) {
  // The code's own category does this mapping. A Win32 sharing violation, for one, arrives as
  // device_or_resource_busy if its category translates it, and as nullptr's general sentence if
  // not.
  const char* sentence = korean_sentence(error.default_error_condition());
  std::string text = sentence != nullptr ? sentence : "시스템 오류가 났습니다.";
  const std::string system_words = error.message();
  if (!system_words.empty()) text += " (" + system_words + ")";
  return text;
}

}  // namespace quarnel
