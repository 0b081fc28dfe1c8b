/*
 * Follows an update past the question box: download, signature check, start of the installer and
 * end of the program. The tests publish a version, an installer and a signature on the loopback
 * server, run the check, and then compare the boxes, the started programs, the exit codes and the
 * files left in the temporary folder. The failing cases share one rule: the program is not ended,
 * and where the download or its signature fails, the temporary folder is empty afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "update_fixture.h"

namespace quarnel {
namespace {

using namespace test;
using Boxes = std::vector<BoxRequest>;

class UpdateDownload : public UpdateFixture {};

TEST_F(UpdateDownload, VerifiedInstallerIsStartedAndTheProgramEnds) {
  struct Case {
    const char* name;
    std::string version_file;
    std::string version;
    bool prehashed;
  };
  // version_file is what the server sends, version what must appear in the box and the file name:
  // white space around it is dropped, but full-width digits stay as they came.
  const Case cases[] = {
      {"version between spaces and line breaks", " \r\n 2.4.0 \n\t", "2.4.0", true},
      {"legacy signature", "2.3.10", "2.3.10", false},
      {"full-width digits name the file as received", "２.５", "２.５", true},
  };
  // By default the fixture just records a start; here the script has to run, so that its marker
  // proves the stored file is executable as well as complete.
  really_start = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    // The marker lies outside the temporary folder, so that it does not show up in temp_files().
    const auto marker = elsewhere.path() / (std::string("started-") + c.name);
    const std::string installer = marker_installer(marker);
    publish_version(c.version_file);
    publish(c.version, installer,
            signer.sign(installer, TestSigner::default_comment(installer_file_name(c.version)),
                        c.prehashed));

    check_for_update(services());

    const std::string name = installer_file_name(c.version);
    // Built from char8_t, the path takes the name's bytes as UTF-8 whatever the platform's narrow
    // encoding is, which matters for the full-width digits.
    const auto stored =
        temp.path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
    EXPECT_EQ(boxes(), (Boxes{newer_version(c.version), DOWNLOAD_DONE}));
    EXPECT_EQ(started(), std::vector<std::filesystem::path>{stored});
    EXPECT_EQ(exits(), std::vector<int>{0});
    EXPECT_EQ(read_bytes(stored), installer);
    EXPECT_EQ(server.count_of("/" + name), 1u);
    EXPECT_TRUE(wait_for_file(marker, std::chrono::seconds(5))) << "the installer did not run";
    // Removed after the marker was waited for: the start is detached, and a script deleted too
    // early might not run. With the expected file gone, whatever is left came from the download
    // itself.
    std::filesystem::remove(stored);
    EXPECT_TRUE(temp_files().empty()) << "the download left a file under another name";
  }
}

TEST_F(UpdateDownload, InstallerThatFailsVerificationIsDeletedAndNeverStarted) {
  const std::string installer = marker_installer(elsewhere.path() / "must-not-run");
  const std::string name = installer_file_name("2.4.0");
  std::string tampered = installer;
  // Flips the lowest bit of one byte in the middle, so the length stays the same and the signature
  // alone can reveal the change.
  tampered[tampered.size() / 2] ^= 0x01;
  const TestSigner stranger;
  struct Case {
    const char* name;
    std::string served;     // the installer the server hands out
    std::string signature;  // empty: none on the server
    std::string key;        // the key built in
  };
  // The cases fail at different points but must end in the same box. With "same key id, another
  // key" the id matches and the signature itself has to be checked. The signature for 2.3.5 is
  // genuine and covers these very bytes; what gives it away is its trusted comment, which names
  // quarnel_v2.3.5_setup.exe instead of the 2.4.0 file. Without that comparison an older signed
  // installer could be handed out as a newer version.
  const Case cases[] = {
      {"tampered byte", tampered, signed_for("2.4.0", installer), signer.public_key_line()},
      {"signature by another key", installer,
       stranger.sign(installer, TestSigner::default_comment(name)), signer.public_key_line()},
      {"same key id, another key", installer,
       signer.impostor().sign(installer, TestSigner::default_comment(name)),
       signer.public_key_line()},
      {"missing signature", installer, "", signer.public_key_line()},
      {"garbage signature", installer, "untrusted comment: x\nnot base64\ntrusted comment: y\n!!\n",
       signer.public_key_line()},
      {"signature of another version's installer", installer, signed_for("2.3.5", installer),
       signer.public_key_line()},
      {"trusted comment without the file", installer, signer.sign(installer, "timestamp:1"),
       signer.public_key_line()},
      {"no key built in", installer, signed_for("2.4.0", installer), ""},
      {"empty download", "", signed_for("2.4.0", ""), "broken key"},
  };
  publish_version("2.4.0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    server.serve("/" + name, 200, c.served);
    if (c.signature.empty()) {
      server.serve("/" + name + ".minisig", 404, "not found", "text/plain");
    } else {
      server.serve("/" + name + ".minisig", 200, c.signature, "text/plain");
    }
    // services() builds a fresh set for this check, so the exchanged key does not carry over to
    // the next case.
    auto s = services();
    s.public_key = c.key;
    check_for_update(s);
    EXPECT_EQ(boxes(), (Boxes{newer_version("2.4.0"), NOT_VERIFIED}));
    EXPECT_TRUE(started().empty());
    EXPECT_TRUE(exits().empty());
    EXPECT_TRUE(temp_files().empty());
  }
  // start_program just records in this test, so a marker here would mean that the installer was
  // run by some other way.
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "must-not-run"));
}

TEST_F(UpdateDownload, InstallerStatusIsReportedAndNothingIsKept) {
  publish_version("2.4.0");
  const std::string name = installer_file_name("2.4.0");
  for (const int status : {404, 500, 301}) {
    SCOPED_TRACE(status);
    forget();
    server.serve("/" + name, status, "<html>no</html>", "text/html");
    check_for_update(services());
    EXPECT_EQ(boxes(), (Boxes{newer_version("2.4.0"), download_failed_with(status)}));
    EXPECT_TRUE(temp_files().empty());
    EXPECT_TRUE(started().empty());
  }
  // Still zero after three failed downloads: the signature is not requested unless the installer
  // has arrived. The 301 also shows that a redirect of the installer is not followed.
  EXPECT_EQ(server.count_of("/" + name + ".minisig"), 0u);
}

TEST_F(UpdateDownload, BodyCutOffMidDownload) {
  publish_version("2.4.0");
  const std::string name = installer_file_name("2.4.0");
  server.on("/" + name, [](const httplib::Request&, httplib::Response& r) {
    // The header promises 100000 bytes. The provider is called again with the offset reached so
    // far: it sends 10000 bytes at 0, 10000 and 20000 and gives up at 30000, so the client sees a
    // body shorter than announced.
    r.set_content_provider(100000, "application/octet-stream",
                           [](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset >= 30000) return false;  // drops the connection
                             const std::string part(10000, 'x');
                             return sink.write(part.data(), part.size());
                           });
  });
  check_for_update(services());
  // The status was 200, so the box carries no HTTP code, unlike the one for a refused download.
  EXPECT_EQ(boxes(), (Boxes{newer_version("2.4.0"), CANNOT_DOWNLOAD}));
  // The part that arrived is not kept: it never had the installer's name.
  EXPECT_TRUE(temp_files().empty());
  EXPECT_TRUE(started().empty());
}

TEST_F(UpdateDownload, StalledDownloadGivesUpAfterFiveSeconds) {
  publish_version("2.4.0");
  const std::string name = installer_file_name("2.4.0");
  server.on("/" + name, [this](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(100000, "application/octet-stream",
                           [this](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset > 0) {
                               // The condition is never true, so the connection stays open without
                               // a byte for far longer than the client waits. The first 5000 bytes
                               // have been sent by then, so this tests a stall within the body and
                               // not a slow first answer.
                               server.wait_for([] { return false; }, std::chrono::seconds(60));
                               return false;
                             }
                             const std::string part(5000, 'x');
                             return sink.write(part.data(), part.size());
                           });
  });
  const auto start = std::chrono::steady_clock::now();
  check_for_update(services());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(boxes(), (Boxes{newer_version("2.4.0"), CANNOT_DOWNLOAD}));
  EXPECT_GE(seconds, 4.5);
  EXPECT_LE(seconds, 8.0);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(UpdateDownload, RefusedStartKeepsTheProgramRunning) {
  const std::string installer = marker_installer(elsewhere.path() / "marker");
  publish_version("2.4.0");
  publish("2.4.0", installer, signed_for("2.4.0", installer));
  auto s = services();
  // Replaces the fixture's recorder, so started() would stay empty here; the boxes and the missing
  // exit are what tell the outcome.
  s.start_program = [](const std::filesystem::path&) { return false; };
  check_for_update(s);
  EXPECT_EQ(boxes(), (Boxes{newer_version("2.4.0"), DOWNLOAD_DONE}));
  EXPECT_TRUE(exits().empty());
}

// What reaches download_and_install is a version or nothing happens: no request, no file.
TEST_F(UpdateDownload, TextsThatAreNoVersionNameNothing) {
  // "2.4 " is refused here although the version file may have spaces around its version: the
  // trimming belongs to the check that reads the file, and download_and_install takes its text as
  // it is.
  for (const char* text : {"../2.4", "2.4/../../x", "..", "", "2.4\\x", "/etc/passwd", "2.4 "}) {
    SCOPED_TRACE(text);
    download_and_install(services(), text);
  }
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(temp_files().empty());
}

// Two checks at once each write a file of their own: the server holds the first download in
// the middle until the second has begun, and both must still pass verification whole.
TEST_F(UpdateDownload, TwoDownloadsAtOnceDoNotShareAFile) {
  std::string installer = marker_installer(elsewhere.path() / "marker");
  // Makes the installer about 216,000 bytes long, so that several pieces of 16384 bytes are
  // written before the halfway point. To the shell the added characters are one comment line.
  installer += std::string(200000, '#');
  const std::string name = installer_file_name("2.4.0");
  publish_version("2.4.0");
  server.serve("/" + name + ".minisig", 200, signed_for("2.4.0", installer), "text/plain");
  server.on("/" + name, [this, installer, name](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(
        installer.size(), "application/octet-stream",
        [this, installer, name](size_t offset, size_t length, httplib::DataSink& sink) {
          // With 16384 bytes a piece, the hold begins after the seventh, at 114,688 bytes, when
          // the first download's file is partly written. The second download finds two requests
          // already counted and has nothing to wait for.
          if (offset >= installer.size() / 2) {
            server.wait_for_requests("/" + name, 2, std::chrono::seconds(10));
          }
          const size_t size = std::min<size_t>(length, 16384);
          return sink.write(installer.data() + offset, size);
        });
  });
  std::thread first([this] { check_for_update(services()); });
  std::thread second([this] { check_for_update(services()); });
  first.join();
  second.join();
  const auto shown = boxes();
  // Counted instead of compared as a list, because the boxes of the two threads can come in
  // different orders.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), DOWNLOAD_DONE), 2)
      << ::testing::PrintToString(shown);
  EXPECT_EQ(exits(), (std::vector<int>{0, 0}));
  EXPECT_EQ(read_bytes(temp.path() / name), installer);
  // Both downloads end under the same name, so one whole installer remains and no working file
  // beside it.
  EXPECT_EQ(temp_files(), std::set<std::string>{name});
}

}  // namespace
}  // namespace quarnel
