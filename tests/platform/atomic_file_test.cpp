/*
 * Exercises replace_file_atomically and AtomicFileWriter on real files, in a folder made for each
 * test. The writer fills a temporary file next to the target, and commit renames it into place;
 * the tests look at both the target's bytes and the folder's listing, so a temporary file left
 * behind shows too. Two tests fork: one to try as an ordinary account, one to kill a writer at
 * work. Their children end by _exit or a signal, so they never run the fixture's destructor, which
 * would delete the folder under the parent.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "platform/atomic_file.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  // The random number keeps test runs that share the temporary directory apart.
  AtomicFileTest() {
    std::random_device seed;
    folder_ = fs::temp_directory_path() / ("quarnel-atomic-" + std::to_string(seed()));
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::all);
  }
  // Removing entries needs write and search rights on the folder, so the owner's are added back
  // first. The error_code overloads keep the destructor from throwing.
  ~AtomicFileTest() override {
    std::error_code ec;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder_, ec);
  }

  fs::path file(const std::string& name) const { return folder_ / name; }

  // Lists everything, so a leftover is noticed whatever its name.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.insert(e.path().filename());
    return names;
  }

  fs::path folder_;
};

// The mode is set after the first write and must survive two replacements, though each puts a new
// file in the target's place. Going from 300000 bytes to none shows that nothing of the longer
// content remains.
TEST_F(AtomicFileTest, CreatesAndReplacesKeepingThePermissionsAndNothingBeside) {
  replace_file_atomically(file("a.json"), "first");
  EXPECT_EQ(read_bytes(file("a.json")), "first");
  fs::permissions(file("a.json"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string big(300000, 'x');
  replace_file_atomically(file("a.json"), big);
  EXPECT_EQ(read_bytes(file("a.json")), big);
  replace_file_atomically(file("a.json"), "");
  EXPECT_EQ(read_bytes(file("a.json")), "");
  EXPECT_EQ(fs::status(file("a.json")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(), std::set<std::string>{"a.json"});
}

// prepare sets up the obstacle and replace must then throw a system_error naming the reason. A
// rename asks for rights on the folder, not on the target, so the refusal of a read-only target
// has to come from a check of the target itself.
TEST_F(AtomicFileTest, FailuresLeaveTheTargetAsItWasAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> replace;
    const char* reason;
  } const cases[] = {
      {"read-only target", [&] { fs::permissions(file("t"), fs::perms::owner_read); },
       [&] { replace_file_atomically(file("t"), "new"); }, "Permission denied"},
      {"missing folder", [] {}, [&] { replace_file_atomically(file("no/t"), "new"); },
       "No such file or directory"},
      {"folder in the target's place",
       [&] {
         fs::remove(file("t"));
         fs::create_directory(file("t"));
       },
       [&] { replace_file_atomically(file("t"), "new"); }, "Is a directory"},
      {"temporary file removed before the rename", [] {},
       [&] {
         // The steps are taken one by one so that the temporary file can vanish between finish and
         // commit.
         AtomicFileWriter writer(file("t"));
         writer.write("new");
         writer.finish();
         fs::remove(writer.temp_path());
         writer.commit();
       },
       "No such file or directory"},
      {"write after finish", [] {},
       [&] {
         AtomicFileWriter writer(file("t"));
         writer.finish();
         writer.write("new");
       },
       "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // The previous case may have left a read-only file or a folder here. Errors are ignored
    // because in the first pass there is nothing to remove.
    fs::permissions(file("t"), fs::perms::owner_all, ec);
    fs::remove_all(file("t"), ec);
    write_bytes(file("t"), "old");
    c.prepare();
    // Taken after prepare, so that its changes belong to the state that must be preserved.
    const auto before = entries();
    const std::string old = fs::is_regular_file(file("t")) ? read_bytes(file("t")) : "";
    try {
      c.replace();
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(entries(), before);
    if (fs::is_regular_file(file("t"))) {
      EXPECT_EQ(read_bytes(file("t")), old);
    }
  }
}

// The writer goes out of scope without finish or commit, and its destructor has to clean up. The
// path is copied out first, to be checked once the writer is gone.
TEST_F(AtomicFileTest, AbandonedWriterRemovesItsTemporaryFile) {
  write_bytes(file("t"), "old");
  fs::path temp;
  {
    AtomicFileWriter writer(file("t"));
    temp = writer.temp_path();
    writer.write("half");
    EXPECT_TRUE(fs::exists(temp));
    // A rename cannot cross file systems, so the temporary file must be in the target's own
    // folder.
    EXPECT_EQ(temp.parent_path(), folder_);
  }
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_bytes(file("t")), "old");
}

TEST_F(AtomicFileTest, ReadOnlyFolderIsReportedToAnOrdinaryUser) {
  write_bytes(file("t"), "old");
  // Anyone may write the file itself, so a refusal can only come from the folder.
  fs::permissions(file("t"), fs::perms::all);
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // Root may write anywhere; the folder's permissions bind an ordinary account only.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Exit codes tell the parent what happened: 0 for EACCES, 1 for no error, 2 for another
    // error, 125 if the account could not be switched.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    try {
      replace_file_atomically(file("t"), "new");
      _exit(1);
    } catch (const std::system_error& e) {
      _exit(e.code().value() == EACCES ? 0 : 2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(file("t")), "old");
  EXPECT_EQ(entries(), std::set<std::string>{"t"});
}

// A writer killed at any moment, and every reader meanwhile, only ever see one of the two
// complete contents. They are large, so that a file written in place would show torn.
TEST_F(AtomicFileTest, KilledWriterAndConcurrentReadersSeeOldOrNewNeverTorn) {
  // Different letters and lengths (524288 and 524295 bytes) make a cut or mixed file differ from
  // both.
  const std::string a(512 * 1024, 'a');
  const std::string b(512 * 1024 + 7, 'b');
  replace_file_atomically(file("t"), a);
  std::mt19937 random{std::random_device{}()};
  int reads = 0;
  for (int round = 0; round < 6; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (unsigned i = 0;; ++i) {
        try {
          replace_file_atomically(file("t"), i % 2 ? a : b);
        } catch (...) {
          _exit(3);
        }
      }
    }
    // Between 20 and 79 milliseconds, so the kill strikes at a different point of the writing each
    // round.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(20 + random() % 60);
    while (std::chrono::steady_clock::now() < until) {
      const std::string seen = read_bytes(file("t"));
      ASSERT_TRUE(seen == a || seen == b) << "torn read of " << seen.size() << " bytes";
      ++reads;
    }
    // SIGKILL cannot be caught, so no destructor runs in the child and its temporary file may
    // remain. For that reason the folder's listing is not checked here.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own";
    const std::string after = read_bytes(file("t"));
    EXPECT_TRUE(after == a || after == b) << "torn file of " << after.size() << " bytes";
  }
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace quarnel
