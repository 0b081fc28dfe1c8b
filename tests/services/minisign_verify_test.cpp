/*
 * Puts check_minisign_signature through good, damaged and foreign signatures and an absent file. A
 * test hands it a path in a scratch folder, a signature as text and a public key line, and
 * compares the returned SignatureCheck with the expected one. The table's signatures come from
 * TestSigner, some then altered by the text helpers here; the last test takes its keys and
 * signatures from the minisign command-line tool instead.
 */
#include "services/minisign_verify.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../values/scratch_folder.h"
#include "test_signer.h"

namespace quarnel {
namespace {

using test::TestSigner;

// The stream is a temporary, closed at the end of the statement, so the check can read the whole
// file straight away.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the same 70000 bytes on each call. Byte i is the low eight bits of (i * 7919) >> 3: byte 0
// is 0x00, byte 1 is 989 cut down to 0xDD.
std::string some_installer() {
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

std::string line_of(const std::string& text, int number) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i <= number; ++i) std::getline(in, line);
  return line;
}

// The signature line with its algorithm bytes replaced, still well-formed base64.
std::string with_algorithm(const std::string& signature, const char* algorithm) {
  const std::string line = line_of(signature, 1);
  // Base64 text is longer than the bytes it stands for, so a buffer of the line's size is enough;
  // length then gives the real count.
  std::string bytes(line.size(), '\0');
  size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), line.data(),
                    line.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  bytes[0] = algorithm[0];
  bytes[1] = algorithm[1];
  std::string out(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    length, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length from libsodium includes the closing zero byte, which must not end up inside
  // the rebuilt line.
  out.resize(out.size() - 1);
  std::istringstream in(signature);
  std::string result, current;
  for (int i = 0; std::getline(in, current); ++i) result += (i == 1 ? out : current) + "\n";
  return result;
}

// Replaces one line of a signature file (0-based line number).
std::string with_line(const std::string& signature, int number, const std::string& line) {
  std::istringstream in(signature);
  std::string out, current;
  for (int i = 0; std::getline(in, current); ++i) out += (i == number ? line : current) + "\n";
  return out;
}

// The file stays the same for all rows; only the signature text and the key line vary. A tampered
// row therefore signs changed content and checks it against the untouched file.
TEST(MinisignVerify, TableOfSignaturesAgainstOneFile) {
  ScratchFolder scratch;
  const std::string content = some_installer();
  const auto file = scratch.path() / "quarnel_v2.4.0_setup.exe";
  write_file(file, content);

  const TestSigner trusted;
  const TestSigner stranger;
  const std::string comment = TestSigner::default_comment("quarnel_v2.4.0_setup.exe");
  const std::string good = trusted.sign(content, comment);
  std::string tampered_content = content;
  tampered_content[40000] ^= 0x01;
  // The trusted comment changed after signing, the signatures kept.
  const std::string other_comment =
      with_line(good, 2, "trusted comment: file:quarnel_v9.9_setup.exe");

  struct Case {
    const char* name;
    std::string signature;
    std::string key;
    SignatureCheck expected;
  };
  // The expected values separate the ways to fail. A stranger's signature has another key id and
  // gives other_key, while the impostor signs under the trusted id, so only the signature itself
  // can give it away: forged. The prehashed mark on a legacy signature leaves the line well
  // formed, so that row is forged too, not malformed.
  const Case cases[] = {
      {"prehashed", good, trusted.public_key_line(), SignatureCheck::valid},
      {"legacy", trusted.sign(content, comment, false), trusted.public_key_line(),
       SignatureCheck::valid},
      {"windows line ends",
       [&] {
         std::string crlf;
         for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       trusted.public_key_line(), SignatureCheck::valid},
      {"key line with its line end", good, trusted.public_key_line() + "\n", SignatureCheck::valid},
      {"tampered byte", trusted.sign(tampered_content, comment), trusted.public_key_line(),
       SignatureCheck::forged},
      {"tampered byte, legacy", trusted.sign(tampered_content, comment, false),
       trusted.public_key_line(), SignatureCheck::forged},
      {"another key", stranger.sign(content, comment), trusted.public_key_line(),
       SignatureCheck::other_key},
      {"another key under the trusted key id", trusted.impostor().sign(content, comment),
       trusted.public_key_line(), SignatureCheck::forged},
      {"trusted comment changed", other_comment, trusted.public_key_line(),
       SignatureCheck::forged_comment},
      {"empty", "", trusted.public_key_line(), SignatureCheck::malformed_signature},
      {"garbage", "this is not a signature at all\n", trusted.public_key_line(),
       SignatureCheck::malformed_signature},
      {"html page", "<!DOCTYPE html><html><body>404</body></html>", trusted.public_key_line(),
       SignatureCheck::malformed_signature},
      {"base64 cut short", with_line(good, 1, "RUQ="), trusted.public_key_line(),
       SignatureCheck::malformed_signature},
      {"unknown algorithm", with_algorithm(good, "Xx"), trusted.public_key_line(),
       SignatureCheck::malformed_signature},
      {"prehashed mark on a legacy signature",
       with_algorithm(trusted.sign(content, comment, false), "ED"), trusted.public_key_line(),
       SignatureCheck::forged},
      {"missing comment line", with_line(good, 2, "no prefix here"), trusted.public_key_line(),
       SignatureCheck::malformed_signature},
      {"no key built in", good, "", SignatureCheck::bad_public_key},
      {"key is garbage", good, "not a key", SignatureCheck::bad_public_key},
      {"key is the signature line", good, line_of(good, 1), SignatureCheck::bad_public_key},
  };
  for (const Case& c : cases) {
    const SignatureResult result = check_minisign_signature(file, c.signature, c.key);
    EXPECT_EQ(result.check, c.expected) << c.name;
    // The comment must match exactly, so in the row with Windows line ends no carriage return may
    // be left on it.
    if (c.expected == SignatureCheck::valid) {
      EXPECT_EQ(result.trusted_comment, comment) << c.name;
    }
  }
}

// Signature and key are well formed and belong together, so the absent file is the one thing that
// can decide the result.
TEST(MinisignVerify, MissingFileIsNotValid) {
  ScratchFolder scratch;
  const TestSigner trusted;
  const auto result = check_minisign_signature(scratch.path() / "absent.exe",
                                               trusted.sign("x", "c"), trusted.public_key_line());
  EXPECT_EQ(result.check, SignatureCheck::unreadable_file);
}

// The reference tool signs and the check agrees, in both of its formats; a key and a file of
// the tool's making guard against a misreading shared by our signer and our check.
TEST(MinisignVerify, AcceptsWhatTheMinisignToolSigns) {
  ASSERT_EQ(std::system("command -v minisign >/dev/null"), 0) << "minisign is not installed";
  ScratchFolder scratch;
  const auto dir = scratch.path().string();
  // With -W the secret key gets no password, so the tool does not stop to ask for one.
  ASSERT_EQ(
      std::system(("cd '" + dir + "' && minisign -G -W -p k.pub -s k.key >/dev/null").c_str()), 0);
  const std::string content = some_installer();
  write_file(scratch.path() / "quarnel_v2.4.0_setup.exe", content);
  // The first call writes its signature beside the file as name.minisig; -x gives the legacy one
  // its own file, as otherwise it would overwrite the first.
  ASSERT_EQ(std::system(
                ("cd '" + dir +
                 "' && minisign -S -s k.key -m quarnel_v2.4.0_setup.exe >/dev/null && "
                 "minisign -S -l -s k.key -m quarnel_v2.4.0_setup.exe -x legacy.minisig >/dev/null")
                    .c_str()),
            0);
  std::istringstream pub(read_file(scratch.path() / "k.pub"));
  std::string comment_line, key_line;
  std::getline(pub, comment_line);
  std::getline(pub, key_line);

  const auto file = scratch.path() / "quarnel_v2.4.0_setup.exe";
  for (const char* name : {"quarnel_v2.4.0_setup.exe.minisig", "legacy.minisig"}) {
    const std::string signature = read_file(scratch.path() / name);
    const auto result = check_minisign_signature(file, signature, key_line);
    EXPECT_EQ(result.check, SignatureCheck::valid) << name;
    // The tool's own trusted comment also holds a time stamp, so only the file name part is
    // compared.
    EXPECT_NE(result.trusted_comment.find("file:quarnel_v2.4.0_setup.exe"), std::string::npos)
        << name;
    EXPECT_EQ(check_minisign_signature(file, signature, TestSigner().public_key_line()).check,
              SignatureCheck::other_key)
        << name;
  }
  // Here the file changes and the signature stays, the reverse of the table: byte 0 goes from 0x00
  // to 0x20.
  std::string changed = content;
  changed[0] ^= 0x20;
  write_file(file, changed);
  EXPECT_EQ(check_minisign_signature(
                file, read_file(scratch.path() / "quarnel_v2.4.0_setup.exe.minisig"), key_line)
                .check,
            SignatureCheck::forged);
}

}  // namespace
}  // namespace quarnel
