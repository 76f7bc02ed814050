/*
 * Everything is made in memory: a random key pair, its public half as minisign text, and
 * signatures that carry the same key id, so the two texts match. The feed wraps a whole signature
 * text in one more layer of base64. Libsodium must be initialised before keys are drawn, which the
 * constructor sees to.
 */
#pragma once
// A minisign key pair made for one test, the signatures it makes, and a
// feed that offers a signed file, so updater tests need no fixed key files.

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "update/feed.h"

namespace sorvane::app::update::fake {

inline std::string b64(std::string_view raw) {
  // The macro counts the terminating NUL that sodium_bin2base64 writes, so that last character is
  // cut off below: 3 bytes reserve 5 characters and leave 4.
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // Holds no zero byte, because a string made from a literal ends at the first one.
  std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08";
  KeyPair() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_file() const {
    return "untrusted comment: test key\n" + b64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), 32)) + "\n";
  }
  std::string sign(std::string_view data, bool prehash = false, std::string comment = "timestamp:1 file:app") const {
    // Declared outside the branch because `msg` may point into it until the signature is made.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    std::string_view msg = data;
    if (prehash) {
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      msg = std::string_view(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    std::string global(crypto_sign_BYTES, '\0');
    // Covers the raw signature bytes followed by the comment, so neither can be changed alone.
    std::string signed_part = sig + comment;
    crypto_sign_detached(reinterpret_cast<unsigned char*>(global.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(), sk);
    return "untrusted comment: sig\n" + b64(std::string(prehash ? "ED" : "Ed") + id + sig) +
           "\ntrusted comment: " + comment + "\n" + b64(global) + "\n";
  }
};

inline std::string feed(const std::string& version, const std::string& url, const std::string& sig) {
  return nlohmann::json{{"version", version},
                        {"notes", "Faster"},
                        {"platforms", {{std::string(platform_key()), {{"url", url}, {"signature", b64(sig)}}}}}}
      .dump();
}

}  // namespace sorvane::app::update::fake
