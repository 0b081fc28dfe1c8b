// The settings files on a filesystem that is really full: a small tmpfs mounted for the test.
// Every write fails with "No space left on device" only once the bytes are flushed, which is
// where a buffered writer can miss it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "platform/app_folder.h"
#include "settings/full_disk.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing_support::fill_disk;
using testing_support::on_small_tmpfs;

// A file that cannot be opened reads as an empty string, so a comparison with non-empty content
// also fails when the file is gone.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are in the
// file when the next line runs. A failed write is not reported, so call this before the disk is
// filled.
void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// What fn printed on standard output (the child has no gtest capture of its own in use).
std::string printed_by(const std::function<void()>& fn) {
  // Text buffered before fn runs has to reach the real output first, or it would be flushed into
  // the sink and be taken for fn's.
  std::fflush(stdout);
  FILE* sink = std::tmpfile();
  // dup2 closes the descriptor it overwrites, so this duplicate is the only way back to the real
  // output.
  const int saved = dup(fileno(stdout));
  dup2(fileno(sink), fileno(stdout));
  fn();
  // Must come before the descriptor is restored: what fn left in the buffer would otherwise go to
  // the real output and be missing from the result.
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  // Both descriptors share one file offset, which now stands behind the printed text; reading
  // without going back would find nothing.
  std::rewind(sink);
  std::string text;
  for (int c; (c = std::fgetc(sink)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(sink);
  return text;
}

// Collects what went wrong inside the child, for the parent to report.
struct Findings {
  std::ostringstream out;
  // Goes on after a failed check, so one run reports them all. A gtest failure recorded in the
  // child would be lost when it exits; only the returned text reaches the parent, and an empty
  // text means success.
  void expect(bool ok, const std::string& what) {
    if (!ok) out << what << "\n";
  }
  void expect_failure_line(const std::string& printed) {
    const std::string prefix = "설정 저장 실패: ";
    // The first newline must be the last character, which allows exactly one line. With empty
    // output find and size() - 1 both give npos, so it is the prefix test that rejects it.
    expect(printed.rfind(prefix, 0) == 0 &&
               printed.find("No space left on device") != std::string::npos &&
               printed.find('\n') == printed.size() - 1,
           "expected one save-failure line naming the full disk, got: [" + printed + "]");
  }
  std::string result() const { return out.str(); }
};

// The whole folder after a failed write: a leftover temporary file or .broken copy makes the set
// differ.
const std::set<std::string> settings_and_filler = {"plc_settings.json", "filler"};

TEST(FullDiskTest, LoadOfAnIncompleteFileKeepsItsBytesAndUsesTheMergedGroup) {
  EXPECT_EQ(on_small_tmpfs([](const fs::path& folder) {
              Findings f;
              set_application_folder(folder);
              // Valid JSON that lacks most keys, so the load has to write the completed file and
              // meets the full disk there.
              const std::string content = "{\"delay\": 0.05, \"repeat_count\": 77}";
              write_bytes(folder / "plc_settings.json", content);
              f.expect(fill_disk(folder).empty(), "could not fill the disk");
              SettingsGroup group;
              f.expect_failure_line(printed_by([&] {
                group = load_or_create_settings("plc_settings.json", default_plc_settings);
              }));
              f.expect(read_bytes(folder / "plc_settings.json") == content, "file changed");
              f.expect(entries(folder) == settings_and_filler, "something left beside the file");
              SettingsGroup expected = default_plc_settings;
              set_value(expected, "delay", 0.05);
              set_value(expected, "repeat_count", 77);
              // The failed write costs nothing in memory: 0.05 and 77 come from the file, the
              // other values from the defaults.
              f.expect(Value(group) == Value(expected), "group is not the merged one");
              // With room again the same load completes the file: the failure above was the disk.
              fs::remove(folder / "filler");
              f.expect(printed_by([&] {
                         load_or_create_settings("plc_settings.json", default_plc_settings);
                       }).empty(),
                       "load with room printed something");
              f.expect(read_bytes(folder / "plc_settings.json") == settings_json_text(expected),
                       "file not completed once there was room");
              return f.result();
            }),
            "");
}

TEST(FullDiskTest, DamagedFileStaysWhenItsCopyCannotBeKeptAside) {
  EXPECT_EQ(on_small_tmpfs([](const fs::path& folder) {
              Findings f;
              set_application_folder(folder);
              // Cut off after the comma, so it does not parse and the load has to make a .broken
              // copy before it may replace the file.
              const std::string content = "{\"delay\": 0.05,";
              write_bytes(folder / "plc_settings.json", content);
              f.expect(fill_disk(folder).empty(), "could not fill the disk");
              SettingsGroup group;
              f.expect_failure_line(printed_by([&] {
                group = load_or_create_settings("plc_settings.json", default_plc_settings);
              }));
              f.expect(read_bytes(folder / "plc_settings.json") == content, "damaged file lost");
              f.expect(entries(folder) == settings_and_filler, "a .broken or temporary file left");
              f.expect(Value(group) == Value(default_plc_settings), "defaults not used");
              return f.result();
            }),
            "");
}

TEST(FullDiskTest, SaveFromTheStoreKeepsTheOldFile) {
  EXPECT_EQ(on_small_tmpfs([](const fs::path& folder) {
              Findings f;
              set_application_folder(folder);
              f.expect(printed_by([] { load_all_settings(); }).empty(), "first load printed");
              const std::string before = read_bytes(folder / "plc_settings.json");
              f.expect(!before.empty(), "no settings file written");
              // Leaves only the file under test, to match settings_and_filler. This has to happen
              // before the filling, or the freed blocks would give the save room.
              fs::remove(folder / "lot_settings.json");
              fs::remove(folder / "etc_settings.json");
              f.expect(fill_disk(folder).empty(), "could not fill the disk");
              SettingsGroup changed = *plc_settings.get();
              set_value(changed, "repeat_count", 40);
              set_value(changed, "start_position1", Array{Value(1), Value(2)});
              plc_settings.replace(changed);
              f.expect_failure_line(printed_by([] { save_plc_settings(); }));
              f.expect(read_bytes(folder / "plc_settings.json") == before, "old file lost");
              f.expect(entries(folder) == settings_and_filler, "something left beside the file");
              // A failed save does not roll the live group back to what the file holds, so the
              // changed values can still be saved later.
              f.expect(Value(*plc_settings.get()) == Value(changed), "group in memory changed");
              return f.result();
            }),
            "");
}

}  // namespace
}  // namespace quarnel
