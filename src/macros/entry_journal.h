#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/message_box.h"

namespace quarnel {

// A plant's quality records must show who entered what and when: every value a macro puts
// into the target is one line of a daily CSV file in this folder of the application folder,
// journal/YYYY-MM-DD.csv (local date), UTF-8 with a byte-order mark and one header line.
inline constexpr const char* JOURNAL_FOLDER = "journal";
inline constexpr const char* JOURNAL_HEADER = "시각,매크로,위치,입력한 값,결과";

// One value entered: by which macro, where ("3번째 행", "2번째 제품 행"), the text as it went
// in, and what came of it ("입력", "알림으로 거부", "중지"...).
struct JournalEntry {
  std::string macro;
  std::string place;
  std::string value;
  std::string outcome;
};

// The CSV line of an entry made at `when`, local time to the millisecond, with its line end.
std::string journal_line(const JournalEntry& entry, std::chrono::system_clock::time_point when);

// Appends the entry to today's file, creating the folder and the file (mark and header) when
// missing, and returns once the line has been handed to the system whole. Never throws and
// never stops the macro: a journal that cannot be written is kept for journal_notice().
void write_journal(const JournalEntry& entry) noexcept;

// Once per run, after the first failed write: the box that tells the operator the journal is
// not being kept, and why. Nothing before a failure, and nothing once told.
std::optional<BoxRequest> take_journal_notice();

// Forgets that the operator was told, for tests.
void reset_journal_notice_for_testing();

}  // namespace quarnel
