#pragma once

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

// A throw-away Ed25519 key made for one test, signing in minisign's file format, so the
// tests need no private key of any release.
class TestSigner {
 public:
  TestSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The base64 line of the ".pub" file.
  std::string public_key_line() const {
    std::vector<unsigned char> bytes = {'E', 'd'};
    bytes.insert(bytes.end(), key_id_.begin(), key_id_.end());
    bytes.insert(bytes.end(), public_key_.begin(), public_key_.end());
    return base64(bytes);
  }

  // The four lines of a ".minisig" file for content.
  std::string sign(std::string_view content, const std::string& trusted_comment,
                   bool prehashed = true) const {
    std::vector<unsigned char> message(content.begin(), content.end());
    if (prehashed) {
      std::vector<unsigned char> hash(crypto_generichash_BYTES_MAX);
      crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
      message = hash;
    }
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                         secret_key_.data());
    std::vector<unsigned char> line = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), signature.begin(), signature.end());

    std::vector<unsigned char> signed_comment(signature.begin(), signature.end());
    signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<unsigned char, crypto_sign_BYTES> comment_signature{};
    crypto_sign_detached(comment_signature.data(), nullptr, signed_comment.data(),
                         signed_comment.size(), secret_key_.data());
    return "untrusted comment: signature from a test key\n" + base64(line) +
           "\ntrusted comment: " + trusted_comment + "\n" +
           base64({comment_signature.begin(), comment_signature.end()}) + "\n";
  }

  // What minisign writes by default for a file of that name.
  static std::string default_comment(const std::string& file_name) {
    return "timestamp:1700000000\tfile:" + file_name + "\thashed";
  }

  // The same key id with another key pair: the signature claims the trusted key but is not.
  TestSigner impostor() const {
    TestSigner other;
    other.key_id_ = key_id_;
    return other;
  }

 private:
  static std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace quarnel::test
