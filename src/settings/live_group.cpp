/*
 * Keeps a settings group as an immutable snapshot that replace swaps atomically, so readers on
 * other threads see the old group or the new one, never a mixture.
 */
#include "settings/settings_store.h"

#include <atomic>

namespace quarnel {

LiveGroup::LiveGroup(const SettingsGroup& initial)
    : group_(std::make_shared<const SettingsGroup>(initial)) {}

std::shared_ptr<const SettingsGroup> LiveGroup::get() const { return std::atomic_load(&group_); }

void LiveGroup::replace(SettingsGroup group) {
  std::atomic_store(&group_, std::make_shared<const SettingsGroup>(std::move(group)));
}

std::optional<Value> LiveGroup::value(const std::string& key) const {
  // Holding the snapshot keeps v valid if replace runs meanwhile.
  auto group = get();
  if (const Value* v = find_value(*group, key)) return *v;
  return std::nullopt;
}

}  // namespace quarnel
