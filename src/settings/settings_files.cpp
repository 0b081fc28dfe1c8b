#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/app_folder.h"
#include "platform/atomic_file.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

QString qt_path(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

void print_save_failure(const std::string& reason) {
  std::string line = "설정 저장 실패: " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Every write of a settings file, at a load or a save, reports its failure the same way.
bool write_or_report(const fs::path& path, std::string_view bytes) {
  try {
    replace_file_atomically(path, bytes);
    return true;
  } catch (const std::exception& e) {
    print_save_failure(e.what());
  } catch (...) {
    print_save_failure("unknown error");
  }
  return false;
}

enum class FileState { missing, unreadable, read };

struct FileContent {
  FileState state = FileState::missing;
  std::string bytes;
};

FileContent read_settings_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return {FileState::missing, {}};
  if (ec || !fs::is_regular_file(status)) return {FileState::unreadable, {}};
  QFile file(qt_path(path));
  if (!file.open(QIODevice::ReadOnly)) return {FileState::unreadable, {}};
  QByteArray data = file.readAll();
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
      if (!is_valid_utf8(key) || !holds_only_utf8(e)) return false;
    }
  }
  return true;
}

std::optional<Object> parse_settings(std::string_view bytes) {
  if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());
  auto value = parse_json(bytes);
  if (!value || !value->is_object() || !holds_only_utf8(*value)) return std::nullopt;
  return std::get<Object>(std::move(value->data));
}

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

SettingsGroup load_group(const std::string& file_name, const SettingsGroup& defaults) {
  const fs::path path = get_path(file_name);
  FileContent file = read_settings_file(path);
  switch (file.state) {
    case FileState::missing:
      write_or_report(path, settings_json_text(defaults));
      return defaults;
    case FileState::unreadable:
      // Nothing is known of its content, so nothing may replace it; the defaults serve
      // for this run.
      return defaults;
    case FileState::read:
      break;
  }
  auto loaded = parse_settings(file.bytes);
  if (!loaded) {
    // The operator's values must survive a damaged file: they are kept beside it before the
    // defaults take its place, and without that copy the file is not touched.
    fs::path aside = path;
    aside += ".broken";
    if (write_or_report(aside, file.bytes)) write_or_report(path, settings_json_text(defaults));
    return defaults;
  }
  SettingsGroup merged = merge_with_defaults(defaults, *loaded);
  if (!(Value(merged) == Value(*loaded))) write_or_report(path, settings_json_text(merged));
  return merged;
}

}  // namespace

SettingsGroup load_or_create_settings(const std::string& file_name,
                                      const SettingsGroup& default_settings) {
  try {
    return load_group(file_name, default_settings);
  } catch (...) {
    return default_settings;
  }
}

void save_settings(const std::string& filename, const SettingsGroup& data) {
  try {
    write_or_report(get_path(filename), settings_json_text(data));
  } catch (const std::exception& e) {
    print_save_failure(e.what());
  }
}

void save_plc_settings() { save_settings("plc_settings.json", *plc_settings.get()); }
void save_lot_settings() { save_settings("lot_settings.json", *lot_settings.get()); }
void save_etc_settings() { save_settings("etc_settings.json", *etc_settings.get()); }

void load_all_settings() {
  plc_settings.replace(load_or_create_settings("plc_settings.json", default_plc_settings));
  lot_settings.replace(load_or_create_settings("lot_settings.json", default_lot_settings));
  etc_settings.replace(load_or_create_settings("etc_settings.json", default_etc_settings));
}

}  // namespace quarnel
