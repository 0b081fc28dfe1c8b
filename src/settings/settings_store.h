#pragma once

#include <memory>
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
  std::shared_ptr<const SettingsGroup> group_;  // accessed only through atomic operations
};

extern LiveGroup plc_settings;
extern LiveGroup lot_settings;
extern LiveGroup etc_settings;

// Loads one group from the application folder, creating, repairing or completing its file.
SettingsGroup load_or_create_settings(const std::string& file_name,
                                      const SettingsGroup& default_settings);
// Writes a group to its file; failures reach standard output only.
void save_settings(const std::string& filename, const SettingsGroup& data);

void save_plc_settings();
void save_lot_settings();
void save_etc_settings();

// Loads all three groups in their fixed order into the live groups (start-up and reload).
void load_all_settings();

}  // namespace quarnel
