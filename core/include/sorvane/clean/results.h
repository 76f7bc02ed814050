#pragma once
// What became of one cleanup item. The clean document, the progress event
// "item" and the action log all write these with the same converters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs_meta.h"
#include "sorvane/model.h"

namespace sorvane::clean {

enum class Outcome { Done, Skipped, Failed };

// One path moved to a Trash: where it was, where it lies now (absent
// when the backend could not tell), and the identity of what was moved
// (absent when it could not be read after the move).
struct Trashed {
  std::string original;
  std::optional<std::string> location;
  std::optional<fs::EntryIdentity> identity = std::nullopt;
  bool operator==(const Trashed&) const = default;
};

struct ItemResult {
  Outcome outcome = Outcome::Skipped;
  std::uint64_t freed_bytes = 0;
  std::optional<std::string> destination;
  std::string message;
  std::vector<Trashed> trashed;

  // Nothing was changed: no bytes, no destination, no Trash entries.
  static ItemResult skipped(std::string message);
  bool operator==(const ItemResult&) const = default;
};

std::string_view to_text(Outcome o);

// Generic JSON values (keys sorted); paths are written lossily so that every
// result can be written.
Json to_json(Outcome o);
Json to_json(const Trashed& t);
Json to_json(const ItemResult& r);

}  // namespace sorvane::clean
