#include "macros/macro_error_log.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/app_folder.h"

namespace quarnel {

namespace {

std::mutex log_mutex;
// std::localtime's result lives in shared storage.
std::mutex local_time_mutex;

// One failure, one line, whatever the error text holds.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

void rotate_if_full(const std::filesystem::path& log, const std::filesystem::path& old) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(log, ec);
  if (ec || size <= MACRO_ERROR_LOG_LIMIT) return;
  // Removing first: renaming onto an existing file is not allowed everywhere.
  std::filesystem::remove(old, ec);
  std::filesystem::rename(log, old, ec);
}

}  // namespace

std::string local_time_text(std::time_t when) { return local_time_text(when, "%Y-%m-%d %H:%M:%S"); }

std::string local_time_text(std::time_t when, const char* format) {
  std::lock_guard lock(local_time_mutex);
  const std::tm* local = std::localtime(&when);
  if (local == nullptr) return "(no local time)";
  char text[64];
  if (std::strftime(text, sizeof text, format, local) == 0) return "?";
  return text;
}

void log_macro_failure(const std::string& macro_name, const std::string& error_text) noexcept {
  try {
    std::lock_guard lock(log_mutex);
    const auto log = get_path(MACRO_ERROR_LOG);
    rotate_if_full(log, get_path(MACRO_ERROR_LOG_OLD));
    const std::string line = local_time_text(std::time(nullptr)) + " | " + one_line(macro_name) +
                             " | " + one_line(error_text) + "\n";
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << line;
  } catch (...) {
    // The log is a help for later, never a reason for a further failure.
  }
}

}  // namespace quarnel
