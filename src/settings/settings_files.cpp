/*
 * Loads and saves the settings groups as JSON files and words failures for the operator. A load
 * reads the bytes, parses them, fills in keys the file lacks from the defaults and puts the result
 * into a live group; a save serializes the live group and replaces its file. Both write through
 * write_or_report, which prints a failure and returns its text. Trouble with a file's content
 * travels apart from the group, in a SettingsReset that settings_reset_notice later puts into
 * words.
 */
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/app_folder.h"
#include "platform/atomic_file.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "text/unicode_text.h"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Goes through UTF-16, the form QString holds, so a name outside ASCII does not depend on the
// system code page.
QString qt_path(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

// u8string() yields char8_t in C++20, which does not convert to std::string, so the bytes are
// copied over.
std::string utf8_of(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

void print_save_failure(const std::string& reason) {
  std::string line = "설정 저장 실패: " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed at once because stdout may be buffered when it is not a console.
  std::fflush(stdout);
}

// The reason of a failed write in the operator's words, for the reasons a plant PC meets.
std::string korean_reason(const std::error_code& code) {
  // Comparing with std::errc goes through the error category, so a platform's native code can
  // match its generic condition.
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) {
    return "쓰기 권한이 없습니다.";
  }
  if (code == std::errc::read_only_file_system) return "읽기 전용 저장 장치입니다.";
  if (code == std::errc::no_space_on_device) return "디스크 공간이 부족합니다.";
  if (code == std::errc::is_a_directory) return "같은 이름의 폴더가 있습니다.";
  if (code == std::errc::no_such_file_or_directory) return "폴더가 없습니다.";
  return "파일을 쓸 수 없습니다.";
}

std::string failure_text(const fs::path& path, const std::string& reason,
                         const std::string& system_text) {
  return "설정 파일 \"" + utf8_of(path.filename()) + "\"을(를) 저장하지 못했습니다. " + reason +
         "\n(" + system_text + ")";
}

// Every write of a settings file, at a load or a save, reports its failure the same way.
std::optional<std::string> write_or_report(const fs::path& path, std::string_view bytes) {
  // An empty result means the file was written, so callers negate it to ask for success. The
  // std::system_error handler stands first because that type derives from std::exception and
  // carries the code korean_reason sorts.
  try {
    replace_file_atomically(path, bytes);
    return std::nullopt;
  } catch (const std::system_error& e) {
    print_save_failure(e.what());
    return failure_text(path, korean_reason(e.code()), e.what());
  } catch (const std::exception& e) {
    print_save_failure(e.what());
    return failure_text(path, "파일을 쓸 수 없습니다.", e.what());
  } catch (...) {
    print_save_failure("unknown error");
    return failure_text(path, "파일을 쓸 수 없습니다.", "unknown error");
  }
}

enum class FileState { missing, unreadable, read };

struct FileContent {
  FileState state = FileState::missing;
  std::string bytes;
};

FileContent read_settings_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  // Tested before ec: a missing path may set ec too, and would then pass for unreadable and get no
  // default file.
  if (status.type() == fs::file_type::not_found) return {FileState::missing, {}};
  if (ec || !fs::is_regular_file(status)) return {FileState::unreadable, {}};
  QFile file(qt_path(path));
  if (!file.open(QIODevice::ReadOnly)) return {FileState::unreadable, {}};
  QByteArray data = file.readAll();
  // readAll() returns whatever it got and leaves a failure to error(). Without this check a partly
  // read file would pass for a damaged one and be replaced by the defaults.
  if (file.error() != QFileDevice::NoError) return {FileState::unreadable, {}};
  return {FileState::read, data.toStdString()};
}

// The group a file holds, or nothing when its content is not a JSON object in UTF-8.
// The reader lets an escaped lone surrogate ("\udc00") through as bytes that are no UTF-8;
// such a text could be neither shown nor written back, so the content counts as unusable.
bool holds_only_utf8(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v.data)) return is_valid_utf8(*s);
  if (const auto* a = std::get_if<Array>(&v.data)) {
    for (const auto& e : *a) {
      if (!holds_only_utf8(e)) return false;
    }
  }
  if (const auto* o = std::get_if<Object>(&v.data)) {
    for (const auto& [key, e] : *o) {
      // Keys are checked like texts because both are written back. The recursion is bounded, as
      // parse_json refuses nesting beyond max_json_depth.
      if (!is_valid_utf8(key) || !holds_only_utf8(e)) return false;
    }
  }
  return true;
}

std::optional<Object> parse_settings(std::string_view bytes) {
  // parse_json accepts no byte-order mark, so a leading one is cut off here and the file stays
  // usable.
  if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());
  auto value = parse_json(bytes);
  if (!value || !value->is_object() || !holds_only_utf8(*value)) return std::nullopt;
  return std::get<Object>(std::move(value->data));
}

// The file's value wins whatever its kind, defaults set the order, and keys unknown to the
// defaults follow at the end. Defaults {delay, repeat_count} with a file {note: 1, repeat_count:
// 50} give {delay: default, repeat_count: 50, note: 1}.
SettingsGroup merge_with_defaults(const SettingsGroup& defaults, const Object& loaded) {
  SettingsGroup merged;
  merged.reserve(defaults.size() + loaded.size());
  for (const auto& [key, value] : defaults) {
    const Value* from_file = find_value(loaded, key);
    merged.emplace_back(key, from_file ? *from_file : value);
  }
  for (const auto& [key, value] : loaded) {
    if (find_value(merged, key) == nullptr) merged.emplace_back(key, value);
  }
  return merged;
}

SettingsGroup load_group(const std::string& file_name, const SettingsGroup& defaults,
                         std::optional<SettingsReset>& reset) {
  const fs::path path = get_path(file_name);
  FileContent file = read_settings_file(path);
  switch (file.state) {
    case FileState::missing:
      // The result is dropped on purpose: write_or_report has printed any failure, and the
      // defaults serve either way.
      write_or_report(path, settings_json_text(defaults));
      return defaults;
    case FileState::unreadable:
      // Nothing is known of its content, so nothing may replace it; the defaults serve
      // for this run.
      reset = SettingsReset{file_name, false, false};
      return defaults;
    case FileState::read:
      break;
  }
  auto loaded = parse_settings(file.bytes);
  if (!loaded) {
    // The operator's values must survive a damaged file: they are kept beside it before the
    // defaults take its place, and without that copy the file is not touched.
    fs::path aside = path;
    // += extends the file name itself, giving "plc_settings.json.broken"; /= would add a path
    // component.
    aside += ".broken";
    // Starts with both flags off; each is turned on only after its write has succeeded.
    reset = SettingsReset{file_name, false, false};
    if (!write_or_report(aside, file.bytes)) {
      reset->kept_aside = true;
      reset->replaced = !write_or_report(path, settings_json_text(defaults));
    }
    return defaults;
  }
  SettingsGroup merged = merge_with_defaults(defaults, *loaded);
  // merged holds all the file's values, so the two differ only when a default key was added. The
  // comparison ignores member order, so a file that merely lists its keys differently is not
  // rewritten.
  if (!(Value(merged) == Value(*loaded))) write_or_report(path, settings_json_text(merged));
  return merged;
}

// Three outcomes suffice: load_group replaces a file only after keeping its content, so replaced
// without kept_aside does not occur.
std::string reset_line(const SettingsReset& r) {
  const std::string aside = r.file_name + ".broken";
  if (r.kept_aside && r.replaced) {
    return "- " + r.file_name + ": 기본값으로 바꾸었습니다. 이전 내용은 " + aside +
           "에 보관했습니다.";
  }
  if (r.kept_aside) {
    return "- " + r.file_name + ": 이전 내용은 " + aside +
           "에 보관했으나 파일을 기본값으로 바꾸지 못했습니다. 이번 실행에는 기본값을 씁니다.";
  }
  return "- " + r.file_name +
         ": 파일을 읽거나 보관할 수 없어 그대로 두었습니다. 이번 실행에는 기본값을 씁니다.";
}

}  // namespace

SettingsGroup load_or_create_settings(const std::string& file_name,
                                      const SettingsGroup& default_settings,
                                      std::optional<SettingsReset>* reset) {
  std::optional<SettingsReset> happened;
  SettingsGroup group;
  try {
    group = load_group(file_name, default_settings, happened);
  } catch (...) {
    happened = SettingsReset{file_name, false, false};
    group = default_settings;
  }
  // Assigned even when nothing happened, which clears an older value in the caller's variable.
  if (reset != nullptr) *reset = happened;
  return group;
}

std::optional<std::string> save_settings(const std::string& filename, const SettingsGroup& data) {
  // get_path and settings_json_text run before write_or_report enters its own try block, so their
  // exceptions are caught here.
  try {
    return write_or_report(get_path(filename), settings_json_text(data));
  } catch (const std::exception& e) {
    print_save_failure(e.what());
    return "설정 파일 \"" + filename + "\"을(를) 저장하지 못했습니다.\n(" + e.what() + ")";
  }
}

std::optional<std::string> save_plc_settings() {
  // The shared_ptr returned by get() lives until the end of the full expression, so the group
  // outlasts the save even if another thread replaces it meanwhile.
  return save_settings("plc_settings.json", *plc_settings.get());
}
std::optional<std::string> save_lot_settings() {
  return save_settings("lot_settings.json", *lot_settings.get());
}
std::optional<std::string> save_etc_settings() {
  return save_settings("etc_settings.json", *etc_settings.get());
}

std::vector<SettingsReset> load_all_settings() {
  std::vector<SettingsReset> resets;
  const auto load = [&](LiveGroup& live, const char* name, const SettingsGroup& defaults) {
    std::optional<SettingsReset> reset;
    // The group goes live even after a reset, since it then holds the defaults.
    live.replace(load_or_create_settings(name, defaults, &reset));
    if (reset) resets.push_back(*reset);
  };
  load(plc_settings, "plc_settings.json", default_plc_settings);
  load(lot_settings, "lot_settings.json", default_lot_settings);
  load(etc_settings, "etc_settings.json", default_etc_settings);
  return resets;
}

std::string settings_reset_notice(const std::vector<SettingsReset>& resets) {
  // Also guards the front() call below, which needs at least one entry.
  if (resets.empty()) return {};
  std::string text = "설정 파일을 읽을 수 없어 기본값으로 되돌렸습니다.\n";
  for (const SettingsReset& r : resets) text += reset_line(r) + "\n";
  text += "폴더: " + utf8_of(get_path(resets.front().file_name).parent_path()) + "\n";
  text += "매크로를 실행하기 전에 설정의 좌표와 값을 확인하세요.";
  return text;
}

}  // namespace quarnel
