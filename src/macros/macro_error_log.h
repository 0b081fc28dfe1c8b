#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace quarnel {

// The operator is never shown why a macro stopped early; this file in the application folder
// is where a technician finds out.
inline constexpr const char* MACRO_ERROR_LOG = "macro_errors.log";
inline constexpr const char* MACRO_ERROR_LOG_OLD = "macro_errors.log.1";
// Past this size the log is moved aside to MACRO_ERROR_LOG_OLD (replacing an older one) before
// the next line, so the two files together stay near twice this size.
inline constexpr std::uintmax_t MACRO_ERROR_LOG_LIMIT = 256 * 1024;

// Appends one line "local time | macro name | error text". Never throws; a log that cannot be
// written is given up silently.
void log_macro_failure(const std::string& macro_name, const std::string& error_text) noexcept;

// A moment as the log writes it: "2026-12-20 19:56:32", local time.
std::string local_time_text(std::time_t when);
// The same in a strftime format of the caller's.
std::string local_time_text(std::time_t when, const char* format);

}  // namespace quarnel
