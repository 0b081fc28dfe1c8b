#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarnel {

// Detached minisign signatures (Ed25519; the prehashed form over BLAKE2b-512 and the
// legacy form over the file itself), checked against one trusted public key.

enum class SignatureCheck {
  valid,
  bad_public_key,       // not the key line of a minisign public key (also: none given)
  malformed_signature,  // not the four lines of a signature file
  other_key,            // made by a key other than the trusted one
  unreadable_file,
  forged,          // does not match the file
  forged_comment,  // the trusted comment is not the one signed
};

struct SignatureResult {
  SignatureCheck check = SignatureCheck::malformed_signature;
  std::string trusted_comment;  // only when valid
};

// public_key_line: the base64 line of a minisign ".pub" file.
SignatureResult check_minisign_signature(const std::filesystem::path& file,
                                         std::string_view signature_text,
                                         std::string_view public_key_line);

}  // namespace quarnel
