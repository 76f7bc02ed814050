#pragma once
// Holds what the program writes for other programs to its published
// schemas (schema/*.schema.json): the document of a --json run and every
// event line of a --progress json run, checked with Debian's
// python3-jsonschema in one child process per run of the program.

#include <string>
#include <vector>

#include "program.h"

namespace sorvane::testing {

struct SchemaJob {
  std::string schema;  // file name in schema/, e.g. "clean.schema.json"
  std::string text;    // one JSON document or event line
};

// What one run of `sorvane args...` wrote that a schema covers: the stdout
// document under --json (the error document when it carries "error"), and
// each stderr line beginning with "{" under --progress json. Help and
// version output and a stdout cut short are left alone.
std::vector<SchemaJob> schema_jobs(const std::vector<std::string>& args, const RunOptions& options,
                                   const ProgramResult& result);

// Every problem found, one per line; "" when all are valid. A validator that
// cannot be run is a problem too, never a silent pass.
std::string schema_problems(const std::vector<SchemaJob>& jobs);

}  // namespace sorvane::testing
