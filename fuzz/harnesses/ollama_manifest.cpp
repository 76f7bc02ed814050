// An Ollama manifest: the blob file names it references.
#include "check.h"
#include "sorvane/system/ollama.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto blobs = system::ai::manifest_blobs(fuzz::bytes(data, size));
  if (!blobs) return 0;
  FUZZ_CHECK(!blobs->empty());
  // Names are looked up among the files of the blobs folder: no ":" is left.
  for (const auto& b : *blobs) FUZZ_CHECK(b.find(':') == std::string::npos);
  return 0;
}
