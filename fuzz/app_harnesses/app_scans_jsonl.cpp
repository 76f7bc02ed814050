// scans.jsonl as the scan history reads it: every line it yields is written
// and read back unchanged.
#include "check.h"
#include "state/last_scan.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::TempFolder in, out;
  in.write("scans.jsonl", fuzz::bytes(data, size));
  const auto history = app::state::read_scan_history(in.path());
  std::string lines;
  for (const auto& summary : history) {
    app::state::serialize_scan_summary(summary, lines);
    lines += '\n';
  }
  out.write("scans.jsonl", lines);
  FUZZ_CHECK(app::state::read_scan_history(out.path()) == history);
  (void)app::state::scan_history(in.path());
  return 0;
}
