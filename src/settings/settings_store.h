#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// A file whose content could not be used at a load, so that the defaults serve in its place.
struct SettingsReset {
  std::string file_name;
  bool kept_aside = false;  // the old content is in "<file_name>.broken"
  bool replaced = false;    // the file now holds the defaults
  friend bool operator==(const SettingsReset&, const SettingsReset&) = default;
};

// Loads one group from the application folder, creating, repairing or completing its file.
// Never throws. Content that cannot be used (not JSON, not UTF-8, not an object) is kept as
// "<file_name>.broken" before the defaults replace it; a file that cannot be read at all is
// left alone and the defaults serve for this run. A failed write prints the save-failure line.
// Either way `reset`, when given, learns of it; a missing file or missing keys are no reset.
SettingsGroup load_or_create_settings(const std::string& file_name,
                                      const SettingsGroup& default_settings,
                                      std::optional<SettingsReset>* reset = nullptr);
// Writes a group to its file through a temporary file in the same folder that replaces the
// old one only when complete. A failure prints its line on standard output and is returned
// for the operator: a Korean sentence naming the file and the reason, the system's own text
// after it. Nothing when the file was written.
std::optional<std::string> save_settings(const std::string& filename, const SettingsGroup& data);

std::optional<std::string> save_plc_settings();
std::optional<std::string> save_lot_settings();
std::optional<std::string> save_etc_settings();

// Loads all three groups in their fixed order into the live groups (start-up and reload);
// returns the files that were reset.
std::vector<SettingsReset> load_all_settings();

// What the operator is told of reset files: each file, where its old content went, and that
// the points must be checked before a macro runs. Empty when there is none.
std::string settings_reset_notice(const std::vector<SettingsReset>& resets);

}  // namespace quarnel
