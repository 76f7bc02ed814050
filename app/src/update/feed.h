#pragma once
// The update feed, a JSON document at the configured endpoint:
//   {"version": "0.1.7", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...",
//                                   "signature": "<minisign signature>"}}}
// The signature is the text of the minisign signature file or its base64.
// Only this machine's platform entry is read.

#include <string>
#include <string_view>

#include "base/result.h"
#include "context/app_context.h"

namespace sorvane::app::update {

struct FeedEntry {
  context::SemVer version;
  std::string version_text;  // as the feed wrote it
  std::string notes;         // empty when none
  std::string url;
  std::string signature;     // the signature file's text
};

// The platform key of this build, e.g. "linux-x86_64".
std::string_view platform_key();

Result<FeedEntry, std::string> parse_feed(std::string_view json_text, std::string_view platform = platform_key());

}  // namespace sorvane::app::update
