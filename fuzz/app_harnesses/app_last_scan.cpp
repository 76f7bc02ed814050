// last-scan.json as the application reads it: what it reads is written back
// and read again unchanged, and its history line survives scans.jsonl.
#include "check.h"
#include "state/last_scan.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::TempFolder in, out;
  in.write("last-scan.json", fuzz::bytes(data, size));
  const auto bundle = app::state::read_last_scan(in.path());
  if (!bundle) return 0;
  FUZZ_CHECK(!app::state::write_last_scan(out.path(), *bundle));
  FUZZ_CHECK(app::state::read_last_scan(out.path()) == bundle);

  (void)app::state::report_findings(*bundle);
  if (!bundle->is_object() || !bundle->contains("report")) return 0;
  const auto summary = app::state::summarize_scan(bundle->at("report"), 1700000000, 1234);
  std::string line;
  app::state::serialize_scan_summary(summary, line);
  out.write("scans.jsonl", line + "\n");
  const auto history = app::state::read_scan_history(out.path());
  FUZZ_CHECK(history.size() == 1 && history[0] == summary);
  return 0;
}
