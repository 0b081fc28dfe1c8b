#pragma once

#include <string>
#include <system_error>

namespace quarnel {

// The system's reason for a failed file operation as an operator reads it: a Korean sentence,
// then the system's own words in brackets ("쓰기 권한이 없습니다. (Permission denied)").
std::string korean_system_reason(const std::error_code& error);

}  // namespace quarnel
