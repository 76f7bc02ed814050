/*
 * Turns one captured run into schema-and-text pairs, then has a child Python process judge them.
 * schema_jobs picks the pairs from the arguments and output without validating them;
 * schema_problems sends the whole list on stdin and returns what the child printed. No state is
 * shared: the caller carries the list across, and an empty one starts no child.
 */
#include "schema_check.h"

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

namespace sorvane::testing {

namespace {

bool has(const std::vector<std::string>& args, std::string_view word) {
  return std::find(args.begin(), args.end(), word) != args.end();
}

bool progress_json(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--progress=json") return true;
    if (args[i] == "--progress" && i + 1 < args.size() && args[i + 1] == "json") return true;
  }
  return false;
}

// The schema of the command's own document.
std::string document_schema(const std::vector<std::string>& args) {
  // The first matching word decides: {"scan", "clean"} gives sorvane.schema.json.
  for (const auto& a : args) {
    if (a == "clean") return "clean.schema.json";
    if (a == "scan" || a == "worktrees" || a == "caches" || a == "system") return "sorvane.schema.json";
  }
  return "sorvane.schema.json";
}

}  // namespace

std::vector<SchemaJob> schema_jobs(const std::vector<std::string>& args, const RunOptions& options,
                                   const ProgramResult& result) {
  std::vector<SchemaJob> jobs;
  for (const char* word : {"--help", "-h", "--version", "-V", "help", "completions", "__generate-man"})
    if (has(args, word)) return jobs;
  if (has(args, "--json") && !options.stdout_limit && !result.out.empty()) {
    // Text that does not parse yields a discarded value, not an exception, so it is still queued
    // under the command's schema.
    const auto doc = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    const bool error = doc.is_object() && doc.contains("error");
    jobs.push_back({error ? "error.schema.json" : document_schema(args), result.out});
  }
  if (progress_json(args)) {
    std::istringstream in(result.err);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line.front() == '{') jobs.push_back({"progress.schema.json", line});
  }
  return jobs;
}

std::string schema_problems(const std::vector<SchemaJob>& jobs) {
  if (jobs.empty()) return {};
  std::string input;
  // One object per line: dump escapes newlines inside the text, and invalid UTF-8 is replaced
  // because the strict handler would throw.
  for (const auto& j : jobs)
    input += nlohmann::json{{"schema", j.schema}, {"text", j.text}}.dump(-1, ' ', false,
                                                                         nlohmann::json::error_handler_t::replace) +
             "\n";
  RunOptions o;
  o.env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  o.input = std::move(input);
  // Debian's interpreter in isolated mode, so its python3-jsonschema is the
  // one used whatever else is installed for the user.
  const auto r = run_program(SORVANE_TEST_PYTHON, {"-I", SORVANE_SCHEMA_CHECK, SORVANE_SCHEMA_DIR}, o);
  if (r.status == 0) return {};
  std::string out = r.out + r.err;
  // An empty return means valid, so a silent failure needs text of its own.
  if (out.empty()) out = "the schema check exited with status " + std::to_string(r.status) + "\n";
  return out;
}

}  // namespace sorvane::testing
