/*
 * Exercises the "value" folder beside the application: listing its entries, creating it on demand,
 * probing and granting access, and opening it for the user. Each test points the application
 * folder at a temporary directory and collects message boxes in boxes_ instead of showing them.
 * Tests of opening also replace the folder opener, so no file manager starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "files/value_folder.h"
#include "platform/app_folder.h"
#include "platform/message_box.h"
#include "platform/permissions.h"
#include "settings/temp_folder.h"
#include "settings/unprivileged_child.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::write_bytes;

class ValueFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_application_folder(app_.path());
    // The handler captures this fixture, so TearDown must remove it before the object goes away.
    // Returning true answers the box at once.
    set_message_box_handler([this](const BoxRequest& request) {
      boxes_.push_back(request);
      return true;
    });
  }
  void TearDown() override {
    set_message_box_handler(nullptr);
    // Openers set by the tests capture local variables by reference and must not outlive them.
    set_folder_opener(nullptr);
  }

  fs::path value() const { return app_.path() / "value"; }

  void make_entries(const std::vector<std::string>& files) {
    fs::create_directories(value());
    for (const auto& name : files) write_bytes(value() / fs::u8path(name), "10 ± 1\n");
  }

  testing_support::TempFolder app_;
  std::vector<BoxRequest> boxes_;
};

TEST_F(ValueFolderTest, ListsTxtEntriesInNaturalOrderWithoutTheirExtension) {
  // The extension matches in any letter case and is removed once, so twice.txt.txt becomes
  // twice.txt. A bare .txt keeps its name, and a.txt.bak is left out because its last extension is
  // .bak.
  make_entries({"Line 10.txt", "Line 2.TXT", "Line 1.txt", "notes.doc", "a.txt.bak", "b.Txt",
                "측정 No٣.txt", "측정 No10.txt", "twice.txt.txt", ".txt"});
  // A folder with a matching name is listed just like a file.
  fs::create_directory(value() / "old.txt");
  EXPECT_EQ(get_value_files(),
            (std::vector<std::string>{".txt", "b", "Line 1", "Line 2", "Line 10", "old",
                                      "twice.txt", "측정 No٣", "측정 No10"}));
}

TEST_F(ValueFolderTest, EqualNamesKeepTheFolderListingOrder) {
  make_entries({"B2.txt", "b2.txt", "A.txt"});
  std::vector<std::string> listed;
  // The order in which a directory is iterated is unspecified, so the expected order of the two
  // equal names is read from the folder itself rather than written down.
  for (const auto& entry : fs::directory_iterator(value())) {
    std::string name = entry.path().stem().string();
    if (name != "A") listed.push_back(name);
  }
  std::vector<std::string> expected{"A"};
  expected.insert(expected.end(), listed.begin(), listed.end());
  EXPECT_EQ(get_value_files(), expected);
}

TEST_F(ValueFolderTest, FolderIsCreatedWhenMissingAndAgainAfterDeletion) {
  EXPECT_EQ(get_value_files(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(value()));
  make_entries({"one.txt"});
  EXPECT_EQ(get_value_files(), std::vector<std::string>{"one"});

  fs::remove_all(value());
  EXPECT_EQ(get_value_folder(), value());
  EXPECT_TRUE(fs::is_directory(value()));

  // This time the listing call meets the missing folder first and has to create it itself.
  fs::remove_all(value());
  EXPECT_EQ(get_value_files(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(value()));
}

TEST_F(ValueFolderTest, UnusableFolderGivesAnEmptyListAndThePathAllTheSame) {
  // A plain file occupies the folder's name, so creation must fail without an exception and
  // without touching the file.
  write_bytes(value(), "a file where the folder belongs");
  EXPECT_EQ(get_value_folder(), value());
  EXPECT_EQ(get_value_files(), std::vector<std::string>{});
  EXPECT_EQ(read_bytes(value()), "a file where the folder belongs");

  set_application_folder(value());  // "value" below a file cannot be created
  // value() is built from app_ and ignores the changed application folder, hence the second
  // "value" in the expected path.
  EXPECT_EQ(get_value_folder(), value() / "value");
  EXPECT_EQ(get_value_files(), std::vector<std::string>{});
}

TEST_F(ValueFolderTest, WritabilityProbeLeavesNothingBehind) {
  fs::create_directories(value());
  // The leftover carries the name the probe uses. The probe has to cope with it and remove it, or
  // the folder would not end up empty.
  write_bytes(value() / ".__perm_chk__.tmp", "stale probe from a crash");
  EXPECT_TRUE(is_folder_writable(value()));
  EXPECT_TRUE(fs::is_empty(value()));

  write_bytes(app_.path() / "plain file", "x");
  struct Case {
    fs::path path;
    bool writable;
  } const cases[] = {
      {value(), true},
      {app_.path() / "missing", false},
      {app_.path() / "plain file", false},
  };
  // Neither a missing folder nor a plain file counts as writable, and probing the file must leave
  // its content alone.
  for (const auto& c : cases) EXPECT_EQ(is_folder_writable(c.path), c.writable) << c.path;
  EXPECT_EQ(read_bytes(app_.path() / "plain file"), "x");
}

TEST_F(ValueFolderTest, ReadOnlyFolderIsNotWritableForAnOrdinaryUser) {
  fs::create_directories(app_.path() / "locked");
  fs::create_directories(app_.path() / "open");
  // Mode 0755: the owner may write, while others may read and enter.
  fs::permissions(app_.path() / "locked", fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
  fs::permissions(app_.path() / "open", fs::perms::all);
  const fs::path root = app_.path();
  // The checks run in a child without privileges, because root may write regardless of the mode
  // bits. The lambda copies root, so it does not depend on the fixture.
  int result = testing_support::run_unprivileged([root] {
    // Each check has its own bit, so the result tells which ones failed: 5 would mean that the
    // locked folder passed both the probe and the access check.
    int failures = 0;
    if (is_folder_writable(root / "locked")) failures |= 1;
    if (!is_folder_writable(root / "open")) failures |= 2;
    if (has_write_access(root / "locked")) failures |= 4;
    return failures;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fs::is_empty(app_.path() / "open"));
}

TEST_F(ValueFolderTest, GrantChangesNothingOnThisSystem) {
  fs::create_directories(value());
  // Mode 0500 lacks the owner's write bit, so a grant that altered the mode would show up in the
  // comparison.
  fs::permissions(value(), fs::perms::owner_read | fs::perms::owner_exec);
  grant_full_control(value());
  EXPECT_EQ(fs::status(value()).permissions(), fs::perms::owner_read | fs::perms::owner_exec);
}

TEST_F(ValueFolderTest, StartUpGrantRunsInTheBackground) {
  // The call gives no result to wait for, so the folder's appearance is the signal, polled for up
  // to 200 times 10 ms, or 2 seconds.
  start_value_folder_grant();
  // The background thread's get_value_folder creates the folder.
  for (int k = 0; k < 200 && !fs::is_directory(value()); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::is_directory(value()));
}

TEST_F(ValueFolderTest, OpenHandsTheFolderPathToTheOpener) {
  std::vector<fs::path> opened;
  set_folder_opener([&](const fs::path& folder) { opened.push_back(folder); });
  open_value_folder();
  EXPECT_EQ(opened, std::vector<fs::path>{value()});
  EXPECT_TRUE(fs::is_directory(value()));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ValueFolderTest, OpenFailureShowsTheErrorBoxInKoreanThenTheSystemsWords) {
  set_folder_opener([](const fs::path&) {
    // The ENOENT code selects the Korean sentence, and the system's own message follows in
    // parentheses. The "xdg-open" prefix given here does not appear in the box.
    throw std::system_error(ENOENT, std::generic_category(), "xdg-open");
  });
  open_value_folder();
  // A runtime_error carries no error code, so the general sentence is followed directly by its
  // text in parentheses.
  set_folder_opener([](const fs::path&) { throw std::runtime_error("opener gone"); });
  open_value_folder();
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0], (BoxRequest{BoxKind::error, "오류",
                                   "value 폴더를 열 수 없습니다.\n파일 탐색기를 시작하지 "
                                   "못했습니다: 파일이나 폴더가 없습니다. (No such file or "
                                   "directory)"}));
  EXPECT_EQ(boxes_[1].text,
            "value 폴더를 열 수 없습니다.\n파일 탐색기를 시작하지 못했습니다. (opener gone)");
}

TEST_F(ValueFolderTest, FolderThatCannotBeCreatedIsReportedWithoutOpening) {
  write_bytes(app_.path() / "app", "not a folder");
  // With a file as the application folder, creating "value" below it fails, and the error must be
  // reported before the opener is reached.
  set_application_folder(app_.path() / "app");
  bool opened = false;
  set_folder_opener([&](const fs::path&) { opened = true; });
  open_value_folder();
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, BoxKind::error);
  EXPECT_EQ(boxes_[0].title, "오류");
  // "File exists" or "Not a directory", as the system has it, after the Korean sentences.
  const std::string prefix = "value 폴더를 열 수 없습니다.\n폴더를 만들지 못했습니다: ";
  // rfind with position 0 can match only at the start, so 0 means that the text begins with the
  // prefix.
  EXPECT_EQ(boxes_[0].text.rfind(prefix, 0), 0u) << boxes_[0].text;
  EXPECT_NE(boxes_[0].text.find(". ("), std::string::npos) << "the reason is missing";
}

}  // namespace
}  // namespace quarnel
