#include "settings/settings_store.h"

namespace quarnel {

LiveGroup::LiveGroup(const SettingsGroup& initial)
    : group_(std::make_shared<const SettingsGroup>(initial)) {}

std::shared_ptr<const SettingsGroup> LiveGroup::get() const { return group_.load(); }

void LiveGroup::replace(SettingsGroup group) {
  group_.store(std::make_shared<const SettingsGroup>(std::move(group)));
}

std::optional<Value> LiveGroup::value(const std::string& key) const {
  auto group = get();
  if (const Value* v = find_value(*group, key)) return *v;
  return std::nullopt;
}

}  // namespace quarnel
