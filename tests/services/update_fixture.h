/*
 * Supplies the shared ground of the update tests: the expected boxes, a harmless installer script
 * and a fixture that runs the check against a loopback server. services() bundles a real HTTP
 * client, the server's address, a fresh test key and a scratch folder with callbacks that record
 * boxes, starts and exits in the fixture. Tests publish files on the server, run the check with
 * that bundle and read the records back. A mutex guards the records because checks may run on
 * several threads.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "platform/start_program.h"
#include "../values/scratch_folder.h"
#include "services/update_check.h"
#include "test_signer.h"

namespace quarnel::test {

// The expected texts are written out in full, so a changed wording in the program makes these
// tests fail until both agree again.
inline const BoxRequest CHECK_UNREACHABLE{BoxKind::error, "업데이트 확인 실패",
                                          "업데이트 서버에 접속할 수 없습니다."};
inline const BoxRequest WRONG_ANSWER{BoxKind::error, "업데이트 확인 실패",
                                     "서버에서 잘못된 응답을 받았습니다."};
inline const BoxRequest WRONG_FORMAT{BoxKind::error, "업데이트 확인 실패",
                                     "서버에서 잘못된 버전 형식을 받았습니다."};
inline const BoxRequest NEWEST_IN_USE{BoxKind::information, "업데이트 확인",
                                      "현재 최신 버전을 사용 중입니다."};
inline const BoxRequest CANNOT_DOWNLOAD{BoxKind::error, "업데이트 실패",
                                        "파일을 다운로드할 수 없습니다."};
inline const BoxRequest NOT_VERIFIED{BoxKind::error, "업데이트 실패",
                                     "설치 파일의 서명을 확인할 수 없습니다."};
inline const BoxRequest DOWNLOAD_DONE{
    BoxKind::information, "다운로드 완료",
    "다운로드가 완료되었습니다.\n확인을 누르면 설치가 진행됩니다."};

// The same title and first line as CHECK_UNREACHABLE, with the code on a second line; a failure
// without an HTTP status uses the constant instead.
inline BoxRequest unreachable_with(long status) {
  return {BoxKind::error, "업데이트 확인 실패",
          "업데이트 서버에 접속할 수 없습니다.\nHTTP 오류 코드: " + std::to_string(status)};
}
inline BoxRequest download_failed_with(long status) {
  return {BoxKind::error, "업데이트 실패",
          "파일을 다운로드할 수 없습니다.\nHTTP 오류 코드: " + std::to_string(status)};
}
inline BoxRequest newer_version(const std::string& version) {
  return {BoxKind::question, "업데이트 확인",
          "최신 버전 " + version + "이 있습니다. 업데이트 하시겠습니까?"};
}

// A file that cannot be opened gives an empty string, not an error, so a comparison with expected
// content still fails.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A shell script standing in for the installer: it leaves a marker file when it runs, and
// carries filler so that its download takes many pieces.
inline std::string marker_installer(const std::filesystem::path& marker) {
  // The single quotes let the marker's path contain spaces; the path itself must not contain a
  // single quote.
  std::string script = "#!/bin/sh\necho started > '" + marker.string() + "'\n";
  // These lines add 15,890 bytes, which the shell skips as comments.
  for (int i = 0; i < 400; ++i)
    script += "# filler line " + std::to_string(i) + " of the test installer\n";
  return script;
}

inline bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Looks once more after the deadline, for a file that appeared during the last pause or when the
  // limit is zero.
  return std::filesystem::exists(path);
}

// A check against a loopback server, with a scratch folder as the temporary folder, boxes
// recorded and answered as told, and the start and the exit recorded.
class UpdateFixture : public ::testing::Test {
 protected:
  LoopbackServer server;
  ScratchFolder temp;
  ScratchFolder elsewhere;  // for markers, outside the temporary folder
  TestSigner signer;
  // The callbacks read both switches at the moment they are called, so a change also reaches
  // services built earlier.
  bool answer_yes = true;
  bool really_start = false;

  // The callbacks hold a pointer to the fixture, so the returned services must not be used after
  // the test has ended.
  UpdateServices services() {
    UpdateServices s;
    s.http = make_http_client();
    s.base_url = server.base_url();
    s.public_key = signer.public_key_line();
    s.temp_folder = temp.path();
    s.show_box = [this](const BoxRequest& request) {
      std::lock_guard lock(mutex_);
      boxes_.push_back(request);
      return answer_yes;
    };
    s.start_program = [this](const std::filesystem::path& program) {
      {
        // The lock ends with this block, so the records stay available to other threads while the
        // program is being started.
        std::lock_guard lock(mutex_);
        started_.push_back(program);
      }
      return really_start ? start_program_detached(program) : true;
    };
    // Unlike a real exit this returns, so check_for_update comes back to the test, which can then
    // look at the recorded code.
    s.end_program = [this](int code) {
      std::lock_guard lock(mutex_);
      exits_.push_back(code);
    };
    return s;
  }

  std::vector<BoxRequest> boxes() {
    // Returns a copy made under the lock, so the caller can go through it while a check is still
    // adding boxes.
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  std::vector<std::filesystem::path> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<int> exits() {
    std::lock_guard lock(mutex_);
    return exits_;
  }
  // Clears the records between cases; the server's request log and the files in the temporary
  // folder stay.
  void forget() {
    std::lock_guard lock(mutex_);
    boxes_.clear();
    started_.clear();
    exits_.clear();
  }

  std::set<std::string> temp_files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  void publish_version(const std::string& text) {
    server.serve("/quarnel_version.txt", 200, text, "text/plain");
  }
  // The installer and its signature for version under the name the check asks for.
  void publish(const std::string& version, const std::string& installer,
               const std::string& signature) {
    const std::string name = installer_file_name(version);
    server.serve("/" + name, 200, installer);
    server.serve("/" + name + ".minisig", 200, signature, "text/plain");
  }
  // The version goes into the trusted comment alone, so a test can pair an installer with a
  // signature made for another version.
  std::string signed_for(const std::string& version, const std::string& installer) const {
    return signer.sign(installer, TestSigner::default_comment(installer_file_name(version)));
  }

 private:
  std::mutex mutex_;
  std::vector<BoxRequest> boxes_;
  std::vector<std::filesystem::path> started_;
  std::vector<int> exits_;
};

}  // namespace quarnel::test

namespace quarnel {
// Stands in the namespace of BoxRequest, outside test, because GoogleTest finds PrintTo through
// the argument's namespace; elsewhere a failure would print raw bytes.
inline void PrintTo(const BoxRequest& box, std::ostream* os) {
  *os << "{" << static_cast<int>(box.kind) << ", \"" << box.title << "\", \"" << box.text << "\"}";
}
}  // namespace quarnel
