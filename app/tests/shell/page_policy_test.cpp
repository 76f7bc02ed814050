/*
 * Compresses three small files into an asset table, builds a context from it and checks what
 * serve_asset returns: status, MIME type, body and policy. The nonce handed in by the caller must
 * appear both in the page's style tag and in its policy, while a script's reply carries none. The
 * table holds views into Pages, so that object has to outlive the context built from its table.
 */
#include "context/page_policy.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace sorvane::app::context {
namespace {

// Owns the compressed bytes the table's views point into.
struct Pages {
  std::vector<std::string> packed;
  AssetTable table;

  void add(const std::string& bytes) {
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
    std::string out(size, '\0');
    // `size` goes in as the buffer's capacity and comes back as the compressed length, which the
    // resize then cuts to.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    packed.push_back(out);
  }
  AssetTable build(const std::vector<std::pair<std::string, std::string>>& files) {
    // Without the reserve, a growing vector would move its strings, and views of those short
    // enough to sit inside the string object would dangle.
    packed.reserve(files.size());
    for (const auto& [path, bytes] : files) {
      add(bytes);
      table.files.push_back({path, packed.back(), bytes.size()});
    }
    return table;
  }
};

TEST(PagePolicy, PagesGetTheirPolicyAndAFreshNonce) {
  Pages pages;
  AssetTable t = pages.build({{"/index.html", "<style nonce=\"__SORVANE_STYLE_NONCE__\">a{}</style>"},
                              {"/assets/app.js", "console.log(1)"},
                              {"/assets/font.woff2", std::string("wOF2\0\1", 6)}});
  t.script_hashes = {"'sha256-AAA='"};
  t.inline_script_hashes["/index.html"] = {};
  AppContext ctx = build_context(std::move(t));

  auto page = serve_asset(ctx, "/index.html", "n0nce");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mime, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, "<style nonce=\"n0nce\">a{}</style>");
  EXPECT_EQ(page.csp,
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline' 'nonce-n0nce'; "
            "font-src 'self'; connect-src ipc: http://ipc.invalid; script-src 'self' 'sha256-AAA='");
  EXPECT_EQ(serve_asset(ctx, "/", "n").body, "<style nonce=\"n\">a{}</style>");

  auto script = serve_asset(ctx, "/assets/app.js", "unused");
  EXPECT_EQ(script.mime, "text/javascript; charset=utf-8");
  EXPECT_EQ(script.body, "console.log(1)");
  EXPECT_EQ(script.csp.find("nonce"), std::string::npos);
  EXPECT_EQ(serve_asset(ctx, "/assets/font.woff2", "").mime, "font/woff2");
  // All six bytes come back, so the zero byte inside the font data does not cut the body short.
  EXPECT_EQ(serve_asset(ctx, "/assets/font.woff2", "").body.size(), 6u);

  auto missing = serve_asset(ctx, "/nope.js", "");
  EXPECT_EQ(missing.status, 404);

  std::string a = new_style_nonce(), b = new_style_nonce();
  EXPECT_EQ(a.size(), 24u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace sorvane::app::context
