/*
 * Checks a minisign signature over a file with libsodium, given the signature's text and a
 * one-line public key. The key is parsed first, then the signature, then their key ids are
 * compared; only after that is the file read and its signature checked, and last the signature
 * over the comment. The first step that fails decides the result. The parsers return nothing for
 * input of the wrong shape, so the later steps work on fields of fixed size.
 */
#include "services/minisign_verify.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace quarnel {
namespace {

constexpr size_t KEY_ID_BYTES = 8;
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

// sodium_init returns 0 the first time, 1 when already done and a negative value on failure. The
// static runs it once even with several threads calling, and a failure is remembered too.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim_ascii_space(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Exactly `size` bytes of standard base64, or nothing.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text, size_t size) {
  // Three spare bytes let a slightly too long text decode, to be turned down by the length check;
  // a longer one fails in the decoder.
  std::vector<unsigned char> bytes(size + 3);
  size_t length = 0;
  const char* end = nullptr;
  // Given `end`, the decoder stops at the first character that is not base64 and still reports
  // success, so only the comparison with the text's end rejects trailing characters.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != size) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

struct PublicKey {
  std::array<unsigned char, KEY_ID_BYTES> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

std::optional<PublicKey> parse_public_key(std::string_view line) {
  const auto bytes =
      decode_base64(trim_ascii_space(line), 2 + KEY_ID_BYTES + crypto_sign_PUBLICKEYBYTES);
  // Indexing is in range because decode_base64 returned exactly 2 + 8 + 32 = 42 bytes: two
  // algorithm letters, the key id, the key.
  if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::copy_n(bytes->begin() + 2, KEY_ID_BYTES, key.id.begin());
  std::copy_n(bytes->begin() + 2 + KEY_ID_BYTES, key.key.size(), key.key.begin());
  return key;
}

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, KEY_ID_BYTES> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> comment_signature{};
};

// The views point into `text`, which must outlive them. A final newline adds no line: "a\n" gives
// one, "a\n\n" gives two, the second empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<Signature> parse_signature(std::string_view text) {
  const auto lines = split_lines(text);
  // Exactly four lines, so even one blank line at the end is refused.
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) ||
      !lines[2].starts_with(TRUSTED_PREFIX)) {
    return std::nullopt;
  }
  const auto main = decode_base64(lines[1], 2 + KEY_ID_BYTES + crypto_sign_BYTES);
  const auto global = decode_base64(lines[3], crypto_sign_BYTES);
  if (!main || !global || (*main)[0] != 'E') return std::nullopt;
  Signature signature;
  // 'D' means the signature covers the file's BLAKE2b hash, 'd' the file's own bytes.
  if ((*main)[1] == 'D') {
    signature.prehashed = true;
  } else if ((*main)[1] != 'd') {
    return std::nullopt;
  }
  std::copy_n(main->begin() + 2, KEY_ID_BYTES, signature.key_id.begin());
  std::copy_n(main->begin() + 2 + KEY_ID_BYTES, crypto_sign_BYTES, signature.signature.begin());
  // Copied untrimmed, since the comment's signature covers its exact bytes, trailing spaces
  // included.
  signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  std::copy_n(global->begin(), crypto_sign_BYTES, signature.comment_signature.begin());
  return signature;
}

std::optional<std::array<unsigned char, crypto_generichash_BYTES_MAX>> blake2b_of_file(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::array<char, 64 * 1024> buffer;
  // The last read usually comes up short and sets the fail bit, yet its bytes count: a 100 KiB
  // file gives 65536 bytes, then 36864, and the loop ends. Hence gcount decides what is hashed,
  // and only bad() is an error afterwards.
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto got = in.gcount();
    if (got > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
    }
  }
  if (in.bad()) return std::nullopt;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

std::optional<std::string> whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool verify(const std::array<unsigned char, crypto_sign_BYTES>& signature,
            const unsigned char* message, size_t size, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

}  // namespace

SignatureResult check_minisign_signature(const std::filesystem::path& file,
                                         std::string_view signature_text,
                                         std::string_view public_key_line) {
  SignatureResult result;
  if (!sodium_ready()) return result;
  const auto key = parse_public_key(public_key_line);
  if (!key) {
    result.check = SignatureCheck::bad_public_key;
    return result;
  }
  const auto signature = parse_signature(signature_text);
  if (!signature) {
    result.check = SignatureCheck::malformed_signature;
    return result;
  }
  // The id only tells which key was used; it proves nothing by itself. Comparing it here tells
  // another key from a forgery and spares reading the file.
  if (signature->key_id != key->id) {
    result.check = SignatureCheck::other_key;
    return result;
  }

  bool matches = false;
  if (signature->prehashed) {
    const auto hash = blake2b_of_file(file);
    if (!hash) {
      result.check = SignatureCheck::unreadable_file;
      return result;
    }
    matches = verify(signature->signature, hash->data(), hash->size(), *key);
  } else {
    // The legacy form signs the file itself, which has to be read whole for it.
    const auto bytes = whole_file(file);
    if (!bytes) {
      result.check = SignatureCheck::unreadable_file;
      return result;
    }
    matches = verify(signature->signature, reinterpret_cast<const unsigned char*>(bytes->data()),
                     bytes->size(), *key);
  }
  if (!matches) {
    result.check = SignatureCheck::forged;
    return result;
  }

  // The signed message is the 64 signature bytes followed by the comment, 84 bytes for a comment
  // of 20. This ties the comment to this signature, so one taken from another signature fails.
  std::vector<unsigned char> signed_comment(signature->signature.begin(),
                                            signature->signature.end());
  signed_comment.insert(signed_comment.end(), signature->trusted_comment.begin(),
                        signature->trusted_comment.end());
  if (!verify(signature->comment_signature, signed_comment.data(), signed_comment.size(), *key)) {
    result.check = SignatureCheck::forged_comment;
    return result;
  }
  result.check = SignatureCheck::valid;
  // Handed out only now that its own signature has matched; the earlier returns leave this field
  // unset.
  result.trusted_comment = signature->trusted_comment;
  return result;
}

}  // namespace quarnel
