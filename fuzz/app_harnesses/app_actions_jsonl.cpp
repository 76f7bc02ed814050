// actions.jsonl as History and undo read it: every record it yields is
// written and read back unchanged, and rewriting one record in place keeps
// what the file says about every other.
#include "check.h"
#include "state/actions.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::TempFolder folder;
  folder.write("actions.jsonl", fuzz::bytes(data, size));
  const auto records = app::state::read_actions(folder.path());
  for (const auto& record : records) {
    std::string line;
    app::state::serialize_action_record(record, line);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    const auto again = app::state::parse_action_line(line);
    FUZZ_CHECK(again && *again == record);
  }
  if (records.empty()) return 0;
  auto changed = records.front();
  changed.undone_at = 5000;
  FUZZ_CHECK(app::state::rewrite_action_record(folder.path(), changed).ok());
  auto expected = records;
  expected.front() = changed;
  FUZZ_CHECK(app::state::read_actions(folder.path()) == expected);
  return 0;
}
