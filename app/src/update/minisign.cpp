/*
 * Decodes minisign public keys and checks signature files against them with libsodium. Text is
 * split into lines, each base64 line is decoded and its exact length checked, and only then are
 * fixed offsets read from it. Verification goes from the cheap format and key id checks to the
 * signature over the data, and last to the signature that covers the trusted comment. The comment
 * is handed back only after both signatures hold.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace sorvane::app::update {

namespace {

constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // The static makes sodium_init run once, even with several threads arriving together; it returns
  // 1 when already initialised, hence the test for >= 0.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  return s;
}

// Views into the caller's text, without line endings: "a\r\nb\n" gives "a" and "b", with no empty
// last line. The text must outlive the result.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = nl + 1;
  }
  return out;
}

std::optional<PublicKey> key_from_line(std::string_view line) {
  auto raw = base64_decode(trim(line));
  // 2 bytes of "Ed", 8 of key id and 32 of key make 42; the exact size keeps both copies below in
  // bounds.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
  PublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

std::optional<PublicKey> key_from_file(std::string_view text) {
  auto ls = lines(text);
  if (ls.size() < 2 || ls[0].rfind("untrusted comment:", 0) != 0) return std::nullopt;
  return key_from_line(ls[1]);
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Four characters carry three bytes, and the extra 3 cover a partial group: a 56-character key
  // line gets 45 bytes of room and fills 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so the end must be compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

Result<PublicKey, std::string> parse_public_key(std::string_view text) {
  text = trim(text);
  // The forms are tried from the plain file to the wrapped one. A bare key line has no comment
  // line, so the first try fails on it and the second takes it.
  if (auto k = key_from_file(text)) return *k;
  if (auto k = key_from_line(text)) return *k;
  if (auto decoded = base64_decode(text))
    if (auto k = key_from_file(*decoded)) return *k;
  return fail(std::string("the update public key is not a minisign public key"));
}

Result<std::string, std::string> verify(const PublicKey& key, std::string_view data,
                                        std::string_view signature_file) {
  if (!sodium_ready()) return fail(std::string("libsodium could not start"));
  auto ls = lines(signature_file);
  if (ls.size() < 4 || ls[0].rfind("untrusted comment:", 0) != 0 || ls[2].rfind(kTrusted, 0) != 0)
    return fail(std::string("the update signature is malformed"));
  auto sig = base64_decode(trim(ls[1]));
  auto global = base64_decode(trim(ls[3]));
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74. The offsets 2 and 10 used below
  // rely on this check.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail(std::string("the update signature is malformed"));

  std::string_view algorithm(sig->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail(std::string("the update signature uses an unknown algorithm"));
  // The key id only tells a wrong key apart from a bad signature in the error; it proves nothing
  // by itself.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return fail(std::string("the update is signed by another key"));
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  std::string_view message = data;
  unsigned char digest[crypto_generichash_BYTES_MAX];
  if (algorithm == "ED") {
    if (crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), nullptr, 0) != 0)
      return fail(std::string("could not hash the update"));
    // From here the signed message is the 64-byte digest, which stays valid because the array
    // lives until the function returns.
    message = std::string_view(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0)
    return fail(std::string("the update's signature does not match its contents"));

  std::string comment(ls[2].substr(kTrusted.size()));
  // The second signature covers the first signature's 64 raw bytes followed by the comment without
  // its prefix, which ties the comment to this very signature.
  std::string signed_part(sig->data() + 10, crypto_sign_BYTES);
  signed_part += comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.key.data()) != 0)
    return fail(std::string("the update's trusted comment is not signed"));
  return comment;
}

}  // namespace sorvane::app::update
