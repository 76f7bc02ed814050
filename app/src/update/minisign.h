#pragma once
// Minisign signatures, checked with libsodium before any update byte is
// written. A public-key file is an untrusted-comment line and the base64 of
// "Ed" + 8-byte key id + 32-byte Ed25519 key. A signature file is an
// untrusted-comment line, the base64 of the algorithm ("Ed": the file
// itself is signed; "ED": its BLAKE2b-512 digest is) + key id + 64-byte
// signature, a "trusted comment: " line, and the base64 of a 64-byte
// signature over (signature || trusted comment). Both signatures must hold
// and the key ids must match; the comments are never trusted otherwise.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sorvane::app::update {

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// Standard base64 (with padding); none on any other character.
std::optional<std::string> base64_decode(std::string_view text);

// The key from the text of a public-key file, or from the base64 of that
// whole file (the form the build settings carry), or from its bare key line.
Result<PublicKey, std::string> parse_public_key(std::string_view text);

// Checks `signature_file` (its text) over `data`; the trusted comment on
// success.
Result<std::string, std::string> verify(const PublicKey& key, std::string_view data,
                                        std::string_view signature_file);

}  // namespace sorvane::app::update
