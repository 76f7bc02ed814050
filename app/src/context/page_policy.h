#pragma once
// How the embedded pages are served: the bytes, the MIME type and the
// content-security policy of each response.
//
// The policy is the context's, plus "script-src 'self'" with the hash of
// every script file and of the page's inline scripts, so no other script
// runs. An HTML page gets a fresh style nonce on every load: it replaces the
// page's "__SORVANE_STYLE_NONCE__" placeholder and is named in "style-src".

#include <string>
#include <string_view>

#include "context/app_context.h"

namespace sorvane::app::context {

inline constexpr std::string_view kStyleNoncePlaceholder = "__SORVANE_STYLE_NONCE__";

struct ServedAsset {
  int status = 200;  // 200, or 404 for an unknown path or a corrupt entry
  std::string mime;
  std::string body;
  std::string csp;
};

// `path` is the URL path ("/" means "/index.html"); `nonce` is used for an
// HTML page only.
ServedAsset serve_asset(const AppContext& ctx, std::string_view path, std::string_view nonce);

// The policy of the page at `path`: with `nonce` named in style-src when it
// is not empty.
std::string page_policy(const AppContext& ctx, std::string_view path, std::string_view nonce);

// 128 random bits, base64.
std::string new_style_nonce();

}  // namespace sorvane::app::context
