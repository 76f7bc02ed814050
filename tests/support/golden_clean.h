#pragma once
// The clean document of a run that planned nothing: the bytes are the
// contract, checked both on the document writer and on the built program.

#include <string_view>

namespace sorvane::testing {

inline constexpr std::string_view kEmptyCleanDocument = R"({
  "dormant_after_days": 30,
  "excluded": {
    "nothing_to_do": {
      "bytes": 0,
      "items": 0
    },
    "older_than": {
      "bytes": 0,
      "items": 0
    },
    "only": {
      "bytes": 0,
      "items": 0
    },
    "orphan": {
      "bytes": 0,
      "items": 0
    },
    "review": {
      "bytes": 0,
      "items": 0
    },
    "tier": {
      "bytes": 0,
      "items": 0
    }
  },
  "items": [],
  "log_path": null,
  "mode": "dry_run",
  "permanent": false,
  "scanned_roots": [],
  "schema_version": 1,
  "selection": {
    "older_than_days": null,
    "only": [],
    "scopes": [
      "caches"
    ],
    "strip_artifacts": false,
    "tiers": [
      "regenerable"
    ]
  },
  "summary": {
    "done": 0,
    "failed": 0,
    "freed_bytes": 0,
    "planned_bytes": 0,
    "planned_items": 0,
    "skipped": 0
  },
  "tool_version": "0.4.1"
}
)";

}  // namespace sorvane::testing
