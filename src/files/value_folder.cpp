/*
 * Keeps the folder of spec files usable, lists it and shows it. Listing, showing and the
 * background grant go through get_value_folder, which creates or repairs the folder first and
 * swallows file errors; only open_value_folder tells the operator why something failed. The
 * replaceable opener is shared state and sits behind a mutex.
 */
#include "files/value_folder.h"

#include <QString>
#include <exception>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/app_folder.h"
#include "platform/logical_compare.h"
#include "platform/message_box.h"
#include "platform/open_folder.h"
#include "platform/permissions.h"
#include "platform/system_reason.h"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Does not end in ".txt", so a probe left behind never shows up among the spec names.
constexpr const char* probe_name = ".__perm_chk__.tmp";

std::mutex opener_mutex;
FolderOpener folder_opener;

// Returns a copy, so the lock is released before the opener runs and an opener may itself call
// set_folder_opener.
FolderOpener current_opener() {
  std::lock_guard lock(opener_mutex);
  if (folder_opener) return folder_opener;
  return [](const fs::path& folder) { open_folder(folder); };
}

std::string utf8_name(const fs::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

bool has_txt_ending(const std::string& name) {
  return QString::fromUtf8(name).toLower().endsWith(QStringLiteral(".txt"));
}

// The name without its last extension; a name whose only dots lead it (".txt") has none.
std::string without_last_extension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  // "a.b.txt" gives "a.b". For ".txt" the first other character, at 1, lies behind the dot at 0,
  // so the name stays whole.
  if (dot == std::string::npos || name.find_first_not_of('.') > dot) return name;
  return name.substr(0, dot);
}

}  // namespace

fs::path get_value_folder() {
  fs::path folder = get_path("value");
  try {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
      fs::create_directories(folder, ec);
      if (!ec) grant_full_control(folder);
    } else if (!is_folder_writable(folder)) {
      grant_full_control(folder);
    }
  } catch (...) {
  }
  return folder;
}

bool is_folder_writable(const fs::path& folder_path) {
  try {
    std::error_code ec;
    if (!fs::exists(folder_path, ec)) return false;
    if (!has_write_access(folder_path)) return false;
    fs::path probe = folder_path / probe_name;
    {
      std::ofstream out(probe, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      out << "ok";
      // Closing writes out the buffer, so a full disk may show up only here and not at the write.
      out.close();
      if (out.fail()) return false;
    }
    if (fs::exists(probe, ec)) {
      fs::remove(probe, ec);
      if (ec) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<std::string> get_value_files() {
  try {
    fs::path folder = get_value_folder();
    std::error_code ec;
    if (!fs::exists(folder, ec)) return {};
    std::vector<std::string> names;
    // An exception partway drops the names gathered so far; the caller gets an empty list, not a
    // partial one.
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string name = utf8_name(entry.path().filename());
      if (has_txt_ending(name)) names.push_back(without_last_extension(name));
    }
    return sort_spec_names(std::move(names), logical_string_compare());
  } catch (...) {
    return {};
  }
}

void open_value_folder() {
  const auto tell = [](const std::string& what_failed) {
    show_message_box({BoxKind::error, "오류", "value 폴더를 열 수 없습니다.\n" + what_failed});
  };
  fs::path folder;
  try {
    folder = get_value_folder();
    // Checked again: a folder the first repair could not fix gets a second one before the
    // file manager is asked to show it.
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
      // The throwing form, unlike in get_value_folder, so the operator can be told the reason.
      fs::create_directories(folder);
      grant_full_control(folder);
    } else if (!is_folder_writable(folder)) {
      grant_full_control(folder);
    }
  } catch (const std::system_error& e) {
    tell("폴더를 만들지 못했습니다: " + korean_system_reason(e.code()));
    return;
  } catch (const std::exception& e) {
    tell(std::string("폴더를 만들지 못했습니다. (") + e.what() + ")");
    return;
  }
  try {
    current_opener()(folder);
  } catch (const std::system_error& e) {
    tell("파일 탐색기를 시작하지 못했습니다: " + korean_system_reason(e.code()));
  } catch (const std::exception& e) {
    tell(std::string("파일 탐색기를 시작하지 못했습니다. (") + e.what() + ")");
  }
}

void set_folder_opener(FolderOpener opener) {
  std::lock_guard lock(opener_mutex);
  folder_opener = std::move(opener);
}

void start_value_folder_grant() {
  try {
    // The inner catch is needed because an exception leaving the thread's function ends the
    // program; the outer one covers a thread that cannot start. Without detach the temporary's
    // destructor would end the program too.
    std::thread([] {
      try {
        grant_full_control(get_value_folder());
      } catch (...) {
      }
    }).detach();
  } catch (...) {
  }
}

}  // namespace quarnel
