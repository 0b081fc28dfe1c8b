#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "macros/macro_runner.h"
#include "macros/panel_fields.h"
#include "platform/app_folder.h"
#include "recording_input.h"
#include "settings/settings_store.h"
#include "values/random_source.h"

namespace quarnel::testing {

// A clean macro state per test: default plc settings, value choice 2, a scratch application
// folder, the stop flag clear, and a random source that always draws the top of its interval
// (k = +r), so traces are exact.
class MacroFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("quarnel-macros-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    set_application_folder(folder);
    reset_state();
  }

  // Back to the state of a fresh test; also used between the rows of a case table.
  void reset_state() {
    plc_settings.replace(default_plc_settings);
    selected_value.set("이전 측정값2");
    stop_macro.store(false);
    set_random_source_for_testing([](std::int64_t, std::int64_t b) { return b; });
  }

  void TearDown() override {
    set_random_source_for_testing({});
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void set_plc(const std::string& key, Value value) {
    SettingsGroup group = *plc_settings.get();
    set_value(group, key, std::move(value));
    plc_settings.replace(std::move(group));
  }

  void remove_plc(const std::string& key) {
    SettingsGroup group = *plc_settings.get();
    std::erase_if(group, [&](const auto& member) { return member.first == key; });
    plc_settings.replace(std::move(group));
  }

  std::string read_log() const {
    std::ifstream in(folder / "macro_errors.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder;
  Trace trace;
  RecordingInput input{trace};
  RecordingSleeper sleeper{trace};
  MacroEnv env{input, sleeper};
};

}  // namespace quarnel::testing
