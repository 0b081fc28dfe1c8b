#include "macros/entry_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "macros/macro_error_log.h"
#include "platform/app_folder.h"

namespace quarnel {

namespace {

std::mutex journal_mutex;
std::optional<std::string> first_failure;  // why the first failed write failed
bool told = false;

// Quoted when it must be: a comma, a quote, a line break or white space at an end.
std::string csv_field(const std::string& text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string reason_now() { return std::error_code(errno, std::generic_category()).message(); }

// Appends bytes in one write, checked to the end, the file closed again (a spreadsheet that
// has it open keeps it locked on Windows, and the next line tries again).
void append(const std::filesystem::path& file, const std::string& bytes) {
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) throw std::runtime_error("cannot open " + file.string() + ": " + reason_now());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  const bool written = out.good();
  const std::string reason = reason_now();
  out.close();
  if (!written || out.fail()) {
    throw std::runtime_error("cannot write " + file.string() + ": " + reason);
  }
}

}  // namespace

std::string journal_line(const JournalEntry& entry, std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis < 0 ? 0 : millis));
  return local_time_text(seconds, "%Y-%m-%d %H:%M:%S") + fraction + "," + csv_field(entry.macro) +
         "," + csv_field(entry.place) + "," + csv_field(entry.value) + "," +
         csv_field(entry.outcome) + "\r\n";
}

void write_journal(const JournalEntry& entry) noexcept {
  try {
    std::lock_guard lock(journal_mutex);
    try {
      const auto now = std::chrono::system_clock::now();
      const auto folder = get_path(JOURNAL_FOLDER);
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      const auto file =
          folder /
          (local_time_text(std::chrono::system_clock::to_time_t(now), "%Y-%m-%d") + ".csv");
      std::string bytes;
      if (std::filesystem::file_size(file, ec) == 0 || ec) {
        // A new day's file: the mark that tells a spreadsheet it is UTF-8, then the header.
        bytes = "\xEF\xBB\xBF" + std::string(JOURNAL_HEADER) + "\r\n";
      }
      bytes += journal_line(entry, now);
      append(file, bytes);
    } catch (const std::exception& e) {
      if (!first_failure) {
        first_failure = e.what();
        log_macro_failure(entry.macro, std::string("journal not written: ") + e.what());
      }
    }
  } catch (...) {
    // Nothing is left to keep: the macro goes on.
  }
}

std::optional<BoxRequest> take_journal_notice() {
  std::lock_guard lock(journal_mutex);
  if (told || !first_failure) return std::nullopt;
  told = true;
  return BoxRequest{BoxKind::warning, "경고",
                    "입력 기록 파일을 쓰지 못했습니다. 매크로는 그대로 진행되었지만, 입력한 값이 "
                    "기록되지 않았을 수 있습니다.\n기록 폴더: " +
                        get_path(JOURNAL_FOLDER).string() + "\n원인: " + *first_failure};
}

void reset_journal_notice_for_testing() {
  std::lock_guard lock(journal_mutex);
  told = false;
  first_failure.reset();
}

}  // namespace quarnel
