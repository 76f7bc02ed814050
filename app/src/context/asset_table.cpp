/*
 * Finds an embedded file by exact path, inflates it with Brotli to its recorded size, and picks
 * its MIME type from the path's ending.
 */
#include "asset_table.h"

#include <brotli/decode.h>

namespace sorvane::app::context {

const Asset* AssetTable::find(std::string_view path) const {
  // The result points into `files`, so changing that vector can invalidate it.
  for (const auto& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

std::optional<std::string> decode(const Asset& asset) {
  std::string out(asset.size, '\0');
  // Capacity on the way in, bytes written on the way out: a longer stream fails to decode, a
  // shorter one fails the size comparison.
  size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(asset.brotli.size(),
                                    reinterpret_cast<const uint8_t*>(asset.brotli.data()), &out_size,
                                    reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) return std::nullopt;
  return out;
}

std::string_view mime_type(std::string_view path) {
  struct Kind {
    std::string_view ext, mime;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The size test keeps the subtraction from wrapping on short paths. The dot counts: "/a.mjs"
  // ends in "mjs", so ".js" misses it.
  for (const auto& k : kinds)
    if (path.size() >= k.ext.size() && path.substr(path.size() - k.ext.size()) == k.ext) return k.mime;
  return "application/octet-stream";
}

}  // namespace sorvane::app::context
