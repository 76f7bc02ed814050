#pragma once
// The web pages compiled into the program: each file Brotli-compressed under
// its URL path, with the content-security data the shell serves them under
// (a SHA-256 source expression per script file, the inline-script hashes per
// HTML page). The table is generated at build time from the web build's
// output; the bytes live in static storage for the life of the process.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::app::context {

struct Asset {
  std::string path;          // "/index.html", "/assets/index-….js"
  std::string_view brotli;   // the file, Brotli-compressed
  uint64_t size = 0;         // decoded size in bytes
};

struct AssetTable {
  std::vector<Asset> files;
  // "'sha256-{base64}'" of every script file.
  std::vector<std::string> script_hashes;
  // Per HTML page, the hashes of its inline scripts.
  std::map<std::string, std::vector<std::string>> inline_script_hashes;

  const Asset* find(std::string_view path) const;
};

// The decoded bytes of an asset; no value when the data is corrupt.
std::optional<std::string> decode(const Asset& asset);

// The MIME type a file is served with, by its extension.
std::string_view mime_type(std::string_view path);

// The table linked into this program (generated; one per executable).
AssetTable compiled_assets();

}  // namespace sorvane::app::context
