// disk.jsonl as the disk check reads it: each line is kept as stored, its
// sample is what that line alone parses to, and a sample written out reads
// back the same.
#include "background/disk_samples.h"
#include "check.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemFile file;
  file.set(fuzz::bytes(data, size));
  const auto history = app::background::read_disk_history(file.path());
  for (const auto& line : history.lines) {
    FUZZ_CHECK(line.bytes.find('\n') == std::string::npos);
    FUZZ_CHECK(app::background::parse_disk_sample(line.bytes) == line.sample);
    if (!line.sample) continue;
    const std::string written = app::background::write_disk_sample(*line.sample);
    FUZZ_CHECK(written.find('\n') == std::string::npos);
    FUZZ_CHECK(app::background::parse_disk_sample(written) == line.sample);
  }
  FUZZ_CHECK(history.samples().size() <= history.lines.size());
  return 0;
}
