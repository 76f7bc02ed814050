// The command-line program's action log as History reads it: the tail is
// text lines, and every external record it makes is one of its own kind
// that writes to actions.jsonl and reads back unchanged. The input is the
// log, then (after a NUL) the application's own records, one a line.
#include <span>

#include "check.h"
#include "history/external_log.h"
#include "state/actions.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemFile log;
  static const fuzz::TempFolder folder;
  const auto parts = fuzz::fields(fuzz::bytes(data, size), 2);
  log.set(parts[0]);
  std::vector<app::state::ActionRecord> own;
  std::string_view rest = parts[1];
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    if (auto record = app::state::parse_action_line(rest.substr(0, nl))) own.push_back(std::move(*record));
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }

  const auto lines = app::history::read_log_tail(log.path());
  FUZZ_CHECK(lines.size() <= app::history::kTailLines);
  for (const auto& line : lines) FUZZ_CHECK(line.find('\n') == std::string::npos);
  std::span<const std::string> left(lines);
  while (const auto entry = app::history::next_external_entry(left, own)) FUZZ_CHECK(entry->outcome != "attempt");

  for (const auto& record : app::history::read_external_log(log.path(), folder.path(), own)) {
    FUZZ_CHECK(record.id.starts_with("ext:") && record.trigger == "external");
    std::string line;
    app::state::serialize_action_record(record, line);
    const auto again = app::state::parse_action_line(line);
    FUZZ_CHECK(again && *again == record);
  }
  return 0;
}
