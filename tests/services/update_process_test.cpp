/*
 * Runs the update as separate processes, so that real exits, environment variables and the signing
 * tools take part. Three tests start the probe through the shell with its settings in the
 * environment, then judge its exit code, its printed boxes and the files left behind. The last one
 * goes the other way: it signs a file with the release script and a newly generated minisign key,
 * and checks the result with the program's own verification.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "services/minisign_verify.h"
#include "update_fixture.h"

namespace quarnel {
namespace {

using namespace test;

// std::system returns a wait status, not the exit code: an exit with 3 arrives as 768 on Linux and
// has to be unpacked. A shell ended by a signal gives -1, which matches none of the expected
// codes.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the shell from splitting or expanding the path; a path with a single quote in it would end
// the quoting early.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class UpdateProcess : public UpdateFixture {};

// The whole program's side: the verified installer runs and the process ends with 0 at once.
TEST_F(UpdateProcess, ProgramEndsWithZeroAfterStartingTheInstaller) {
  const auto marker = elsewhere.path() / "installer-ran";
  const std::string installer = marker_installer(marker);
  publish_version("2.4.0\n");
  publish("2.4.0", installer, signed_for("2.4.0", installer));
  const auto output = elsewhere.path() / "probe.txt";
  // The assignments before the command hold for this one process. UPDATE_PROBE must be a string
  // literal, since it is joined to its neighbours at compile time. The key needs no quotes: base64
  // has no character that the shell treats specially here.
  const int code = run("TMPDIR=" + quoted(temp.path()) + " QUARNEL_UPDATE_BASE_URL=" +
                       server.base_url() + " QUARNEL_TEST_PUBLIC_KEY=" +
                       signer.public_key_line() + " " UPDATE_PROBE " > " + quoted(output));
  EXPECT_EQ(code, 0) << read_bytes(output);
  // The installer runs detached and may still be starting when the probe has ended, hence the
  // wait.
  EXPECT_TRUE(wait_for_file(marker, std::chrono::seconds(5)));
  // The probe prints the box kind as its number, 3 for a question and 2 for information, so
  // reordering BoxKind changes this text.
  EXPECT_EQ(read_bytes(output),
            "box 3 업데이트 확인 | 최신 버전 2.4.0이 있습니다. 업데이트 하시겠습니까?\n"
            "box 2 다운로드 완료 | 다운로드가 완료되었습니다.\n확인을 누르면 설치가 진행됩니다.\n");
  EXPECT_EQ(read_bytes(temp.path() / "quarnel_v2.4.0_setup.exe"), installer);
}

TEST_F(UpdateProcess, ProgramKeepsRunningWhenTheSignatureFails) {
  const auto marker = elsewhere.path() / "installer-ran";
  const std::string installer = marker_installer(marker);
  publish_version("2.4.0");
  // Signed by a new key whose public half the probe does not get; the file named in the trusted
  // comment does not match either.
  publish("2.4.0", installer, TestSigner().sign(installer, TestSigner::default_comment("x")));
  const auto output = elsewhere.path() / "probe.txt";
  const int code = run("TMPDIR=" + quoted(temp.path()) + " QUARNEL_UPDATE_BASE_URL=" +
                       server.base_url() + " QUARNEL_TEST_PUBLIC_KEY=" +
                       signer.public_key_line() + " " UPDATE_PROBE " > " + quoted(output));
  EXPECT_EQ(code, 3);
  EXPECT_NE(read_bytes(output).find("설치 파일의 서명을 확인할 수 없습니다."), std::string::npos);
  EXPECT_TRUE(temp_files().empty());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// The environment names the server; a bad one is refused without a request.
TEST_F(UpdateProcess, EnvironmentAddressMustBeHttpEndingInSlash) {
  // No newer version is on offer, so the runs below need neither a key nor a temporary folder of
  // their own.
  publish_version("2.3.1");
  const auto output = elsewhere.path() / "probe.txt";
  const std::string probe = std::string(" ") + UPDATE_PROBE + " > " + quoted(output);
  EXPECT_EQ(run("QUARNEL_UPDATE_BASE_URL=" + server.base_url() + probe), 3);
  EXPECT_EQ(read_bytes(output), "box 2 업데이트 확인 | 현재 최신 버전을 사용 중입니다.\n");
  std::string address = server.base_url();
  // Takes off the closing slash, the one difference from the address that worked.
  address.pop_back();
  EXPECT_EQ(run("QUARNEL_UPDATE_BASE_URL=" + address + probe), 3);
  EXPECT_EQ(read_bytes(output), "box 0 업데이트 확인 실패 | 업데이트 서버에 접속할 수 없습니다.\n");
  // The one request belongs to the first run; the second ended before it asked the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SignRelease, SignsWhatTheCheckAccepts) {
  ScratchFolder folder;
  const std::string dir = quoted(folder.path());
  // -W makes a key without a password, so neither this command nor the signing below has to ask
  // for one.
  ASSERT_EQ(run("cd " + dir + " && minisign -G -W -p k.pub -s k.key > /dev/null"), 0);
  const auto installer = folder.path() / "quarnel_v2.4.0_setup.exe";
  // The temporary stream is destroyed at the end of the statement, so the file is written out and
  // closed before the script reads it.
  std::ofstream(installer, std::ios::binary) << std::string(5000, 'q');
  const auto output = folder.path() / "out.txt";
  ASSERT_EQ(run(SIGN_RELEASE " -s " + quoted(folder.path() / "k.key") + " -p " +
                quoted(folder.path() / "k.pub") + " " + quoted(installer) + " > " +
                quoted(output) + " < /dev/null"),
            0);
  // The version comes from the installer's name, as nothing else in the command mentions 2.4.0.
  // The check accepts the line break at the end.
  EXPECT_EQ(read_bytes(folder.path() / "quarnel_version.txt"), "2.4.0\n");
  const std::string pub = read_bytes(folder.path() / "k.pub");
  // Skips the comment line of the key file. The rest still ends with its line break, which is cut
  // off further down for the search in the printed text.
  const std::string key_line = pub.substr(pub.find('\n') + 1);
  const auto result = check_minisign_signature(
      installer, read_bytes(folder.path() / "quarnel_v2.4.0_setup.exe.minisig"), key_line);
  EXPECT_EQ(result.check, SignatureCheck::valid);
  // The tabs on both sides make this match the whole field, not a longer file name that contains
  // this one.
  EXPECT_NE(result.trusted_comment.find("\tfile:quarnel_v2.4.0_setup.exe\t"), std::string::npos)
      << result.trusted_comment;
  const std::string printed = read_bytes(output);
  EXPECT_NE(printed.find("quarnel_v2.4.0_setup.exe.minisig"), std::string::npos) << printed;
  EXPECT_NE(printed.find(key_line.substr(0, key_line.size() - 1)), std::string::npos) << printed;

  // A file the program would never ask for is not signed.
  const auto misnamed = folder.path() / "setup.exe";
  std::ofstream(misnamed) << "x";
  // The exit code and the absent signature are both checked, since a script could report an error
  // and still leave a signature behind.
  EXPECT_NE(run(SIGN_RELEASE " -s " + quoted(folder.path() / "k.key") + " " + quoted(misnamed) +
                " 2> /dev/null"),
            0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "setup.exe.minisig"));
}

}  // namespace
}  // namespace quarnel
