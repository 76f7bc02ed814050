// The program's clean document (`sorvane clean --json`) as a cleanup run
// records it: its items, kept in a record of actions.jsonl, read back
// unchanged, and what undo would try is only what a "done" item moved.
#include "check.h"
#include "state/actions.h"
#include "undo/restore.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto doc = nlohmann::json::parse(fuzz::bytes(data, size), nullptr, false);
  if (doc.is_discarded()) return 0;
  app::state::ActionRecord record;
  record.id = "1700000000-1";
  record.ts = 1700000000;
  record.trigger = "manual";
  record.items = app::state::action_items_from_cli(doc);
  std::string line;
  app::state::serialize_action_record(record, line);
  FUZZ_CHECK(line.find('\n') == std::string::npos);
  const auto again = app::state::parse_action_line(line);
  FUZZ_CHECK(again && *again == record);
  for (const app::state::Trashed* entry : app::undo::trashed_entries(record.items)) FUZZ_CHECK(entry->location);
  return 0;
}
