// `docker system df -v --format json`: images, build cache and volumes.
#include "check.h"
#include "sorvane/system/containers.h"

using namespace sorvane;

namespace {

bool is_content_id(std::string_view s) {
  if (s.starts_with("sha256:")) s.remove_prefix(7);
  if (s.empty()) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// REPO:TAG with a tag after the last "/": a bare repository would be read by
// docker as REPO:latest, which may be another image.
bool is_tagged_reference(std::string_view s) {
  const auto slash = s.rfind('/');
  const auto colon = s.rfind(':');
  return colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash) &&
         colon + 1 < s.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Json doc = Json::parse(fuzz::bytes(data, size), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return 0;
  for (const auto& item : system::containers::docker_items(doc)) {
    FUZZ_CHECK(item.path.starts_with("docker://"));
    if (!item.command) continue;
    const auto& argv = *item.command;
    FUZZ_CHECK(argv.size() >= 3 && argv[0] == "docker");
    if (argv[1] != "image") continue;
    FUZZ_CHECK(argv[2] == "rm" && argv.size() >= 4);
    for (std::size_t i = 3; i < argv.size(); ++i) {
      const std::string& operand = argv[i];
      FUZZ_CHECK(!operand.empty() && operand.front() != '-');
      FUZZ_CHECK(is_content_id(operand) || is_tagged_reference(operand));
    }
  }
  return 0;
}
