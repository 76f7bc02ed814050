// An AI agent's session file as the session index reads it: distinct
// working folders, and a title that is clean text (cleaning it again
// changes nothing).
#include <algorithm>

#include "agents/session_index.h"
#include "agents/title.h"
#include "base/utf8.h"
#include "check.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemFile file;
  file.set(fuzz::bytes(data, size));
  const auto parsed = app::agents::parse_session_file(file.path());
  FUZZ_CHECK(parsed);
  auto cwds = parsed->cwds;
  std::sort(cwds.begin(), cwds.end());
  FUZZ_CHECK(std::adjacent_find(cwds.begin(), cwds.end()) == cwds.end());
  if (parsed->title) {
    FUZZ_CHECK(is_valid_utf8(*parsed->title));
    FUZZ_CHECK(app::agents::clean_title(*parsed->title) == *parsed->title);
    FUZZ_CHECK(code_points(*parsed->title) <= 90);
  }
  return 0;
}
