#include "macros/macro_error_log.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/app_folder.h"

namespace quarnel {

namespace {

// Also serialises std::localtime, whose result lives in shared storage.
std::mutex log_mutex;

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return "(no local time)";
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) == 0) return "?";
  return text;
}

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

void log_macro_failure(const std::string& macro_name, const std::string& error_text) noexcept {
  try {
    std::lock_guard lock(log_mutex);
    const auto log = get_path(MACRO_ERROR_LOG);
    rotate_if_full(log, get_path(MACRO_ERROR_LOG_OLD));
    const std::string line =
        local_time_text() + " | " + one_line(macro_name) + " | " + one_line(error_text) + "\n";
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << line;
  } catch (...) {
    // The log is a help for later, never a reason for a further failure.
  }
}

}  // namespace quarnel
