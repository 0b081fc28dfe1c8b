#pragma once

#include <memory>
#include <optional>
#include <string>

#include "settings/settings_value.h"

namespace quarnel {

extern const SettingsGroup default_plc_settings;
extern const SettingsGroup default_lot_settings;
extern const SettingsGroup default_etc_settings;

// A live group: replaced as a whole, never edited in place, so a reader on another thread
// holds either the old group or the new one.
class LiveGroup {
 public:
  explicit LiveGroup(const SettingsGroup& initial);
  std::shared_ptr<const SettingsGroup> get() const;
  void replace(SettingsGroup group);
  // Convenience for single reads: the value under key in the current group (a copy).
  std::optional<Value> value(const std::string& key) const;

 private:
  // Read and written only through std::atomic_load / std::atomic_store. The free functions
  // rather than std::atomic<std::shared_ptr>: the latter's load in libstdc++ 12 releases its
  // lock with relaxed order, which ThreadSanitizer rightly reports as a race with a store.
  std::shared_ptr<const SettingsGroup> group_;
};

extern LiveGroup plc_settings;
extern LiveGroup lot_settings;
extern LiveGroup etc_settings;

// Loads one group from the application folder, creating, repairing or completing its file.
// Never throws. Content that cannot be used (not JSON, not UTF-8, not an object) is kept as
// "<file_name>.broken" before the defaults replace it; a file that cannot be read at all is
// left alone and the defaults serve for this run. A failed write prints the save-failure line.
SettingsGroup load_or_create_settings(const std::string& file_name,
                                      const SettingsGroup& default_settings);
// Writes a group to its file through a temporary file in the same folder that replaces the
// old one only when complete. Failures reach standard output only.
void save_settings(const std::string& filename, const SettingsGroup& data);

void save_plc_settings();
void save_lot_settings();
void save_etc_settings();

// Loads all three groups in their fixed order into the live groups (start-up and reload).
void load_all_settings();

}  // namespace quarnel
