// The action log: whatever bytes an item's names, paths and messages hold,
// each record is one line that reads back as one JSON object carrying them
// in their lossy text form.
#include "check.h"
#include "base/utf8.h"
#include "sorvane/clean/log.h"

using namespace sorvane;

// Turns the input into a plan item and a failed result, which one log, kept for the whole run,
// writes first as an attempt and then as an outcome. Each pass empties the file, writes one record
// and compares what it reads back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemFile file;
  static const clean::ActionLog actions = [] {
    auto opened = clean::ActionLog::open(file.path());
    FUZZ_CHECK(opened.ok());
    // A fixed clock keeps the time of the run out of the records.
    return std::move(*opened).with_clock([] { return std::int64_t{1700000000}; });
  }();

  // The first seven fields hold no NUL; the eighth takes the rest and may hold some.
  const auto f = fuzz::fields(fuzz::bytes(data, size), 8);
  clean::PlanItem item;
  item.id = f[0];
  item.kind = f[1];
  item.path = f[2];
  item.paths = {f[2], f[3]};
  item.command = {"git", f[3], f[4]};
  clean::ItemResult result;
  result.outcome = clean::Outcome::Failed;
  result.message = f[5];
  result.destination = f[6];
  result.trashed.push_back(clean::Trashed{f[2], f[7]});

  for (const bool attempt : {true, false}) {
    // Leaves only this pass's record to read, since the newline check below accepts a single line.
    file.set("");
    const auto written = attempt ? actions.record_attempt(item) : actions.record(item, result);
    FUZZ_CHECK(written.ok());
    const std::string text = file.get();
    FUZZ_CHECK(!text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1);
    const Json line = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(!line.is_discarded() && line.is_object());
    FUZZ_CHECK(line["id"] == lossy_utf8(item.id));
    FUZZ_CHECK(line["kind"] == lossy_utf8(item.kind));
    FUZZ_CHECK(line["target"] == lossy_utf8(item.path));
    FUZZ_CHECK(line["command"] == Json::array({"git", lossy_utf8(f[3]), lossy_utf8(f[4])}));
    FUZZ_CHECK(line["outcome"] == (attempt ? "attempt" : "failed"));
    // The attempt is recorded from the item alone, so it has no result to compare.
    if (!attempt) {
      FUZZ_CHECK(line["message"] == lossy_utf8(result.message));
      FUZZ_CHECK(line["destination"] == lossy_utf8(*result.destination));
    }
  }
  return 0;
}
