/*
 * Turns an asset path into a response with body, MIME type and content-security policy.
 * serve_asset() decodes the asset and writes the nonce into HTML, then page_policy() joins the
 * context's directives with the script hashes. Body and policy must carry the same nonce, or the
 * browser refuses the styles marked with it.
 */
#include "page_policy.h"

#include <sodium.h>

#include <vector>

namespace sorvane::app::context {

namespace {

bool is_html(std::string_view path) {
  return path.size() >= 5 && path.substr(path.size() - 5) == ".html";
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string page_policy(const AppContext& ctx, std::string_view path, std::string_view nonce) {
  std::vector<std::string> directives;
  size_t start = 0;
  // "a; b" gives "a" and " b"; start then becomes 5, past the size of 4, and the loop ends. Empty
  // pieces, as after a trailing semicolon, are dropped.
  while (start <= ctx.csp.size()) {
    size_t end = ctx.csp.find(';', start);
    if (end == std::string::npos) end = ctx.csp.size();
    std::string d = trim(std::string_view(ctx.csp).substr(start, end - start));
    if (!d.empty()) directives.push_back(d);
    start = end + 1;
  }
  if (!nonce.empty())
    for (auto& d : directives)
      if (d.rfind("style-src", 0) == 0) d += " 'nonce-" + std::string(nonce) + "'";
  std::string scripts = "script-src 'self'";
  for (const auto& h : ctx.assets.script_hashes) scripts += " " + h;
  if (auto it = ctx.assets.inline_script_hashes.find(std::string(path));
      it != ctx.assets.inline_script_hashes.end())
    for (const auto& h : it->second) scripts += " " + h;
  // Browsers keep the first directive of a name and ignore repeats, so this one takes effect only
  // if the context's policy has no script-src.
  directives.push_back(scripts);
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

ServedAsset serve_asset(const AppContext& ctx, std::string_view path, std::string_view nonce) {
  ServedAsset out;
  std::string p = path.empty() || path == "/" ? std::string("/index.html") : std::string(path);
  const Asset* asset = ctx.assets.find(p);
  std::optional<std::string> body = asset ? decode(*asset) : std::nullopt;
  if (!body) {
    out.status = 404;
    out.mime = "text/plain; charset=utf-8";
    out.body = "not found";
    out.csp = page_policy(ctx, p, "");
    return out;
  }
  out.mime = std::string(mime_type(p));
  bool html = is_html(p);
  if (html) {
    size_t at = 0;
    while ((at = body->find(kStyleNoncePlaceholder, at)) != std::string::npos) {
      body->replace(at, kStyleNoncePlaceholder.size(), nonce);
      // Stepping over the inserted nonce keeps the search from reading it again.
      at += nonce.size();
    }
  }
  out.body = std::move(*body);
  out.csp = page_policy(ctx, p, html ? nonce : "");
  return out;
}

std::string new_style_nonce() {
  // A repeated sodium_init() returns 1, so only a negative value means failure.
  if (sodium_init() < 0) return {};
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // 16 bytes make 24 base64 characters; the macro adds one for the terminator.
  char b64[sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, bytes, sizeof bytes, sodium_base64_VARIANT_ORIGINAL);
  return b64;
}

}  // namespace sorvane::app::context
