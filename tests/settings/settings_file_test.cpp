/*
 * Drives loading and saving of the settings through real files in a temporary folder, then checks
 * the bytes on disk, the groups in memory, the console output and the reported resets. A load
 * merges a file with its defaults and writes it back only if keys were missing; unusable content
 * goes to a .broken copy before the defaults replace it. Failures are provoked with permissions
 * and with folders standing in a file's place. The application folder and the live groups belong
 * to the whole process and outlast a single test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <set>

#include "platform/app_folder.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "settings/temp_folder.h"
#include "settings/unprivileged_child.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::write_bytes;

// The exact bytes of a fresh file: CRLF line ends, no indentation, each array element on its own
// line and no line end after the last brace. Being written out by hand, it also checks the layout
// that settings_json_text produces.
const std::string new_plc_file =
    "{\r\n"
    "\"default_value\": \"이전 측정값2\",\r\n"
    "\"delay\": 0.01,\r\n"
    "\"repeat_count\": 35,\r\n"
    "\"use_random\": true,\r\n"
    "\"random_range\": 2,\r\n"
    "\"start_position1\": [\r\n"
    "1616,\r\n"
    "278\r\n"
    "],\r\n"
    "\"start_position2\": [\r\n"
    "1684,\r\n"
    "273\r\n"
    "],\r\n"
    "\"input_position\": [\r\n"
    "1139,\r\n"
    "437\r\n"
    "]\r\n"
    "}";

// The UTF-8 byte-order mark. One in front of the object is accepted; two make the content
// unusable.
const std::string bom = "\xEF\xBB\xBF";
const std::string save_failure_prefix = "설정 저장 실패: ";

// gtest builds a new object for each test, so folder_ and reset_ start fresh. SetUp points the
// application folder at the new folder every time, which also undoes the change made by a test
// that moved it elsewhere.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { set_application_folder(folder_.path()); }

  fs::path file(const std::string& name) const { return folder_.path() / name; }

  // Loads plc_settings.json and returns what the load printed.
  std::string load_plc(SettingsGroup& group) {
    ::testing::internal::CaptureStdout();
    group = load_or_create_settings("plc_settings.json", default_plc_settings, &reset_);
    return ::testing::internal::GetCapturedStdout();
  }

  // What the last load_plc reported of a reset.
  std::optional<SettingsReset> reset_;

  std::set<std::string> folder_entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // The output must start with the prefix, hold at least one character between it and the newline,
  // and have its first newline at the very end, so a second line fails.
  static void expect_one_failure_line(const std::string& output) {
    EXPECT_EQ(output.rfind(save_failure_prefix, 0), 0u) << output;
    EXPECT_GT(output.size(), save_failure_prefix.size() + 1) << "no error text: " << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  }

  testing_support::TempFolder folder_;
};

// Takes the group by value, so the defaults passed in stay unchanged and calls can be nested to
// alter several keys.
SettingsGroup with(SettingsGroup group, const std::string& key, Value v) {
  set_value(group, key, std::move(v));
  return group;
}

TEST_F(SettingsFileTest, FirstStartCreatesAllThreeFilesWithTheirDefaults) {
  ::testing::internal::CaptureStdout();
  load_all_settings();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // Compared with the literal bytes, while the lot file below is compared with settings_json_text;
  // that text has its own literal check in the next test.
  EXPECT_EQ(read_bytes(file("plc_settings.json")), new_plc_file);
  EXPECT_EQ(read_bytes(file("lot_settings.json")), settings_json_text(default_lot_settings));
  EXPECT_EQ(
      read_bytes(file("etc_settings.json")),
      "{\r\n\"prevent_sleep\": false,\r\n\"wake_key\": \"shift\",\r\n\"wake_delay\": 590\r\n}");
  // The exact set also shows that neither a temporary file nor a .broken copy was left.
  EXPECT_EQ(folder_entries(),
            (std::set<std::string>{"plc_settings.json", "lot_settings.json", "etc_settings.json"}));
  EXPECT_EQ(Value(*plc_settings.get()), Value(default_plc_settings));
  EXPECT_EQ(Value(*lot_settings.get()), Value(default_lot_settings));
  EXPECT_EQ(Value(*etc_settings.get()), Value(default_etc_settings));
}

TEST_F(SettingsFileTest, DefaultsTablesHoldTheListedKeysInOrder) {
  // Keeps the stored order, so two swapped keys fail just as a missing one does.
  auto keys = [](const SettingsGroup& g) {
    std::vector<std::string> k;
    for (const auto& [key, value] : g) k.push_back(key);
    return k;
  };
  EXPECT_EQ(keys(default_lot_settings),
            (std::vector<std::string>{"default_type", "copy_count", "delay", "maximum_paste_delay",
                                      "input_check", "product_position", "copy_position",
                                      "paste_position", "first_in_position"}));
  EXPECT_EQ(settings_json_text(default_lot_settings),
            "{\r\n\"default_type\": \"3중 압출\",\r\n\"copy_count\": 5,\r\n\"delay\": 0.01,\r\n"
            "\"maximum_paste_delay\": 15,\r\n\"input_check\": false,\r\n"
            "\"product_position\": [\r\n341,\r\n263\r\n],\r\n"
            "\"copy_position\": [\r\n348,\r\n635\r\n],\r\n"
            "\"paste_position\": [\r\n360,\r\n524\r\n],\r\n"
            "\"first_in_position\": [\r\n967,\r\n479\r\n]\r\n}");
}

struct MergeCase {
  const char* what;
  std::string content;
  SettingsGroup expected;
  // True if the file must end up as the text of expected, false if it must keep content byte for
  // byte.
  bool rewritten;
};

TEST_F(SettingsFileTest, MergesWithDefaultsAndRewritesOnlyIncompleteFiles) {
  // Holds every default key, so nothing has to be added and the file stays as it is, although
  // neither its order nor its layout is the program's own.
  const std::string complete_reordered =
      "{\"input_position\": [1, 2], \"extra\": \"kept\", \"delay\": 0.5, \"repeat_count\": 10,"
      " \"use_random\": false, \"random_range\": 3, \"start_position1\": [5, 6],"
      " \"start_position2\": [7, 8], \"default_value\": \"이전 측정값1\"}";
  // The loaded group follows the order of the defaults, not of the file, and the unknown key comes
  // last.
  SettingsGroup reordered_group{
      {"default_value", "이전 측정값1"},
      {"delay", 0.5},
      {"repeat_count", 10},
      {"use_random", false},
      {"random_range", 3},
      {"start_position1", Array{5, 6}},
      {"start_position2", Array{7, 8}},
      {"input_position", Array{1, 2}},
      {"extra", "kept"},
  };
  // Only missing keys cause a rewrite. A null or a value of another kind counts as present and is
  // kept; the rows with such values are rewritten because they lack other keys.
  const MergeCase cases[] = {
      {"only delay", "{\"delay\": 0.05}", with(default_plc_settings, "delay", 0.05), true},
      {"every key in another order plus an extra key", complete_reordered, reordered_group, false},
      {"byte-order mark, complete", bom + complete_reordered, reordered_group, false},
      {"byte-order mark, incomplete", bom + "{\"repeat_count\": 7}",
       with(default_plc_settings, "repeat_count", 7), true},
      {"value of another kind, not checked", "{\"delay\": \"fast\", \"repeat_count\": 12.5}",
       with(with(default_plc_settings, "delay", "fast"), "repeat_count", 12.5), true},
      {"null counts as present", "{\"use_random\": null}",
       with(default_plc_settings, "use_random", nullptr), true},
      {"unknown keys carried along", "{\"zeta\": {\"b\": [1, {}]}, \"delay\": NaN}",
       with(with(default_plc_settings, "delay", std::numeric_limits<double>::quiet_NaN()), "zeta",
            Object{{"b", Array{1, Object{}}}}),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(file("plc_settings.json"), c.content);
    SettingsGroup group;
    EXPECT_EQ(load_plc(group), "");
    // Has to stop on a difference, because the loop below indexes both groups by the same k.
    ASSERT_EQ(group.size(), c.expected.size());
    for (std::size_t k = 0; k < group.size(); ++k) {
      EXPECT_EQ(group[k].first, c.expected[k].first);
      // The row with NaN passes only if Value's equality holds for two NaNs, unlike == on doubles.
      EXPECT_EQ(group[k].second, c.expected[k].second) << group[k].first;
    }
    EXPECT_EQ(read_bytes(file("plc_settings.json")),
              c.rewritten ? settings_json_text(c.expected) : c.content);
    EXPECT_FALSE(fs::exists(file("plc_settings.json.broken")));
  }
}

TEST_F(SettingsFileTest, CompleteFileWithNaNIsNotRewritten) {
  // NaN is unequal to itself as a double, so a load that looked for changes by comparing doubles
  // would rewrite this complete file at every start.
  std::string content = settings_json_text(
      with(default_plc_settings, "delay", std::numeric_limits<double>::quiet_NaN()));
  content.insert(1, " ");  // any change of layout shows a rewrite
  write_bytes(file("plc_settings.json"), content);
  SettingsGroup group;
  load_plc(group);
  EXPECT_EQ(read_bytes(file("plc_settings.json")), content);
}

TEST_F(SettingsFileTest, UnusableContentIsKeptAsideAndReplacedByTheDefaults) {
  // Besides broken syntax these are valid JSON that is no object, bytes that are not UTF-8, and
  // escapes of a lone surrogate, in a key, in a value and deep inside a nested one.
  const std::string cases[] = {
      "",
      bom,
      " \r\n\t ",
      "{\"delay\": 0.05,}",
      "{\"delay\": 0.05} trailing",
      bom + bom + "{}",
      "[1616, 278]",
      "\"이전 측정값2\"",
      "null",
      "{\"default_value\": \"\xC0\xCC\xC0\xFC\xB0\xAA\"}",  // saved in code page 949
      "{\"delay\": 0.05, \"\xFF\": 1}",
      "{\"wake_key\": \"\\udc00\"}",  // an escape that makes no UTF-8
      "{\"\\udfff\": 1}",
      "{\"k\": [{\"a\": \"x\\udc00\"}]}",
  };
  for (const auto& content : cases) {
    SCOPED_TRACE(content);
    // Planted anew for every case, so the check below shows that the latest content replaces an
    // older copy.
    write_bytes(file("plc_settings.json.broken"), "older copy");
    write_bytes(file("plc_settings.json"), content);
    SettingsGroup group;
    EXPECT_EQ(load_plc(group), "");
    EXPECT_EQ(Value(group), Value(default_plc_settings));
    EXPECT_EQ(read_bytes(file("plc_settings.json")), new_plc_file);
    EXPECT_EQ(read_bytes(file("plc_settings.json.broken")), content);
    // The first flag says the old content was kept aside, the second that the file now holds the
    // defaults.
    EXPECT_EQ(reset_, (SettingsReset{"plc_settings.json", true, true}));
  }
}

TEST_F(SettingsFileTest, DamagedFileThatCannotBeReplacedIsReportedAsKeptAsideOnly) {
  const std::string content = "{\"delay\": 0.05,";
  write_bytes(file("plc_settings.json"), content);
  // Only the file is read-only; the folder stays writable, so the .broken copy can be made while
  // the replacement is refused.
  fs::permissions(file("plc_settings.json"), fs::perms::owner_read);
  SettingsGroup group;
  expect_one_failure_line(load_plc(group));
  EXPECT_EQ(Value(group), Value(default_plc_settings));
  EXPECT_EQ(read_bytes(file("plc_settings.json")), content);
  EXPECT_EQ(read_bytes(file("plc_settings.json.broken")), content);
  EXPECT_EQ(reset_, (SettingsReset{"plc_settings.json", true, false}));
}

TEST_F(SettingsFileTest, MissingFileAndMissingKeysAreNoReset) {
  SettingsGroup group;
  load_plc(group);
  EXPECT_FALSE(reset_) << "first start";
  write_bytes(file("plc_settings.json"), "{\"delay\": 0.05}");
  load_plc(group);
  EXPECT_FALSE(reset_) << "missing keys";
  // The load before this one added the missing keys, so this one reads a complete file.
  load_plc(group);
  EXPECT_FALSE(reset_) << "complete file";
}

TEST_F(SettingsFileTest, ResetNoticeNamesEachFileWhereItsContentWentAndTheCheck) {
  write_bytes(file("plc_settings.json"), "{\"delay\": 0.05,");
  // A folder under the file's name can be neither read as a file nor kept aside, which gives the
  // reset with both flags false. etc_settings.json is simply missing, so it is created and not
  // listed.
  fs::create_directory(file("lot_settings.json"));
  ::testing::internal::CaptureStdout();
  const std::vector<SettingsReset> resets = load_all_settings();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(resets, (std::vector<SettingsReset>{{"plc_settings.json", true, true},
                                                {"lot_settings.json", false, false}}));
  // u8string gives UTF-8 in char8_t, which does not join with std::string; the bytes are copied
  // into one below.
  const std::u8string folder = folder_.path().u8string();
  EXPECT_EQ(settings_reset_notice(resets),
            "설정 파일을 읽을 수 없어 기본값으로 되돌렸습니다.\n"
            "- plc_settings.json: 기본값으로 바꾸었습니다. 이전 내용은 plc_settings.json.broken에 "
            "보관했습니다.\n"
            "- lot_settings.json: 파일을 읽거나 보관할 수 없어 그대로 두었습니다. 이번 실행에는 "
            "기본값을 씁니다.\n"
            "폴더: " +
                std::string(folder.begin(), folder.end()) +
                "\n"
                "매크로를 실행하기 전에 설정의 좌표와 값을 확인하세요.");
  // The third wording, for content kept aside in a file that could not be replaced. The load above
  // does not produce this state, so the reset is built by hand.
  EXPECT_NE(settings_reset_notice({{"etc_settings.json", true, false}})
                .find("- etc_settings.json: 이전 내용은 etc_settings.json.broken에 보관했으나 "
                      "파일을 기본값으로 바꾸지 못했습니다. 이번 실행에는 기본값을 씁니다.\n"),
            std::string::npos);
  EXPECT_EQ(settings_reset_notice({}), "");
  // The next load finds a sound file and reports nothing.
  fs::remove(file("lot_settings.json"));
  // The first load already replaced plc_settings.json, so removing the folder was enough to clear
  // both resets.
  EXPECT_TRUE(load_all_settings().empty());
}

TEST_F(SettingsFileTest, UnusableContentStaysWhenItCannotBeKeptAside) {
  const std::string content = "{\"delay\": 0.05,";
  write_bytes(file("plc_settings.json"), content);
  // A folder under the .broken name blocks the copy. The damaged file is then the only place with
  // the operator's content and must not be overwritten.
  fs::create_directory(file("plc_settings.json.broken"));
  SettingsGroup group;
  expect_one_failure_line(load_plc(group));
  EXPECT_EQ(Value(group), Value(default_plc_settings));
  EXPECT_EQ(read_bytes(file("plc_settings.json")), content);
  EXPECT_EQ(reset_, (SettingsReset{"plc_settings.json", false, false}));
}

TEST_F(SettingsFileTest, FileThatCannotBeReadIsLeftAloneAndDefaultsServe) {
  // A folder in the file's place: it exists but holds no readable content.
  fs::create_directory(file("plc_settings.json"));
  // Shows that the folder was not emptied or replaced by a new one.
  write_bytes(file("plc_settings.json") / "inside", "x");
  SettingsGroup group;
  // No output means that no save was even tried; a failed one would print its line.
  EXPECT_EQ(load_plc(group), "");
  EXPECT_EQ(Value(group), Value(default_plc_settings));
  EXPECT_TRUE(fs::is_directory(file("plc_settings.json")));
  EXPECT_EQ(read_bytes(file("plc_settings.json") / "inside"), "x");
  EXPECT_FALSE(fs::exists(file("plc_settings.json.broken")));
  EXPECT_EQ(reset_, (SettingsReset{"plc_settings.json", false, false}));
}

TEST_F(SettingsFileTest, FileWithoutReadPermissionIsLeftAlone) {
  const std::string content = "{\"delay\": 0.05}";
  write_bytes(file("plc_settings.json"), content);
  fs::permissions(folder_.path(), fs::perms::all);  // writable for the child, too
  fs::permissions(file("plc_settings.json"), fs::perms::owner_write);
  // Root can read a file whatever its permission bits, so the load runs in an unprivileged child.
  // The child's verdict comes back as a number, 0 for the expected defaults.
  int result = testing_support::run_unprivileged([] {
    SettingsGroup group = load_or_create_settings("plc_settings.json", default_plc_settings);
    return Value(group) == Value(default_plc_settings) ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_bytes(file("plc_settings.json")), content);
  // The folder is writable, so a .broken copy or a new file could have been made; none may appear.
  EXPECT_EQ(folder_entries(), std::set<std::string>{"plc_settings.json"});
}

TEST_F(SettingsFileTest, FailedWriteDuringLoadKeepsTheFileAndTheMergedGroup) {
  const std::string content = "{\"delay\": 0.05}";
  write_bytes(file("plc_settings.json"), content);
  // Still readable, so the merge succeeds and only writing back the missing keys fails.
  fs::permissions(file("plc_settings.json"), fs::perms::owner_read | fs::perms::group_read);
  SettingsGroup group;
  expect_one_failure_line(load_plc(group));
  EXPECT_EQ(Value(group), Value(with(default_plc_settings, "delay", 0.05)));
  EXPECT_EQ(read_bytes(file("plc_settings.json")), content);
  EXPECT_EQ(folder_entries(), std::set<std::string>{"plc_settings.json"});
}

TEST_F(SettingsFileTest, MissingFileThatCannotBeCreatedGivesTheDefaults) {
  write_bytes(file("not_a_folder"), "x");
  // With a regular file as the application folder no path below it can be created, whatever rights
  // the user has.
  set_application_folder(file("not_a_folder"));
  SettingsGroup group;
  expect_one_failure_line(load_plc(group));
  EXPECT_EQ(Value(group), Value(default_plc_settings));
  EXPECT_EQ(read_bytes(file("not_a_folder")), "x");
}

TEST_F(SettingsFileTest, SaveWritesTheLayoutAndLeavesNoTemporaryFile) {
  write_bytes(file("etc_settings.json"), "old");
  // Narrower than the 0644 a new file gets under the common umask of 022, so a replacement that
  // lost the old permissions would show.
  fs::permissions(file("etc_settings.json"), fs::perms::owner_read | fs::perms::owner_write);
  SettingsGroup group = with(default_etc_settings, "wake_key", "한 \"키\"");
  ::testing::internal::CaptureStdout();
  // nullopt stands for success; a failed save returns the text for the operator.
  EXPECT_EQ(save_settings("etc_settings.json", group), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(read_bytes(file("etc_settings.json")), settings_json_text(group));
  EXPECT_EQ(folder_entries(), std::set<std::string>{"etc_settings.json"});
  // The replaced file keeps the permissions the operator gave it.
  EXPECT_EQ(fs::status(file("etc_settings.json")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFileAndPrintsOneLine) {
  struct Case {
    const char* what;
    // Run just before its own save, so the obstacles of later rows are not yet there.
    std::function<void()> prepare;
    std::string file_name;
    std::string told;  // how the operator's text begins
  } const cases[] = {
      {"read-only file",
       [&] {
         write_bytes(file("plc_settings.json"), "old content");
         fs::permissions(file("plc_settings.json"), fs::perms::owner_read);
       },
       "plc_settings.json",
       "설정 파일 \"plc_settings.json\"을(를) 저장하지 못했습니다. 쓰기 권한이 없습니다.\n("},
      {"folder in the file's place", [&] { fs::create_directory(file("lot_settings.json")); },
       "lot_settings.json",
       "설정 파일 \"lot_settings.json\"을(를) 저장하지 못했습니다. 같은 이름의 폴더가 "
       "있습니다.\n("},
      {"missing folder", [] {}, "missing/etc_settings.json",
       "설정 파일 \"etc_settings.json\"을(를) 저장하지 못했습니다. 폴더가 없습니다.\n("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Taken after prepare, so the obstacle itself is included and only what the save leaves behind
    // makes a difference.
    auto before = folder_entries();
    ::testing::internal::CaptureStdout();
    const auto failure = save_settings(c.file_name, default_plc_settings);
    std::string output = ::testing::internal::GetCapturedStdout();
    expect_one_failure_line(output);
    EXPECT_EQ(folder_entries(), before);
    // Has to stop on a missing text, since the lines below dereference it.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->rfind(c.told, 0), 0u) << *failure;
    // The system's own text follows the Korean sentence, as the console line has it.
    const std::string system_text = output.substr(save_failure_prefix.size());
    // told ends with an opening bracket. The console line without its prefix and its newline is
    // the system's text, so the whole must be told, that text and a closing bracket.
    EXPECT_EQ(*failure, c.told + system_text.substr(0, system_text.size() - 1) + ")");
  }
  // The read-only file of the first row is still in place; the save below fails on it again to
  // check the reason and the full path in the console line.
  EXPECT_EQ(read_bytes(file("plc_settings.json")), "old content");
  std::string output;
  ::testing::internal::CaptureStdout();
  save_settings("plc_settings.json", default_plc_settings);
  output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Permission denied"), std::string::npos) << output;
  EXPECT_NE(output.find(file("plc_settings.json").string()), std::string::npos) << output;
}

TEST_F(SettingsFileTest, SaveAndReloadGoThroughTheLiveGroups) {
  load_all_settings();
  SettingsGroup changed = *plc_settings.get();
  set_value(changed, "repeat_count", 40);
  plc_settings.replace(changed);
  save_plc_settings();
  EXPECT_EQ(read_bytes(file("plc_settings.json")), settings_json_text(changed));

  write_bytes(file("lot_settings.json"), "{\"copy_count\": 9}");
  write_bytes(file("etc_settings.json"), "{\"prevent_sleep\": true}");
  // Holds the group of the first load, with copy_count 5, across the reload that brings in 9.
  auto before_reload = lot_settings.get();
  load_all_settings();
  // 40 can only come from the file saved above, as the default is 35.
  EXPECT_EQ(plc_settings.value("repeat_count"), Value(40));
  EXPECT_EQ(lot_settings.value("copy_count"), Value(9));
  EXPECT_EQ(etc_settings.value("prevent_sleep"), Value(true));
  // An unknown key gives no value at all, which differs from a key that holds null.
  EXPECT_EQ(etc_settings.value("no_such_key"), std::nullopt);
  // A reader still holding the old group keeps it whole.
  EXPECT_EQ(*find_value(*before_reload, "copy_count"), Value(5));

  // Puts the defaults back over the 9 read from the file; the save must write the live group, not
  // what was last loaded.
  lot_settings.replace(default_lot_settings);
  save_lot_settings();
  etc_settings.replace(with(default_etc_settings, "wake_delay", 60));
  save_etc_settings();
  EXPECT_EQ(read_bytes(file("lot_settings.json")), settings_json_text(default_lot_settings));
  EXPECT_EQ(read_bytes(file("etc_settings.json")),
            settings_json_text(with(default_etc_settings, "wake_delay", 60)));
}

}  // namespace
}  // namespace quarnel
