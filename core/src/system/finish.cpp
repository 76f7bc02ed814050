/*
 * Measures the detectors' items and turns them into findings, several at a time. finish() runs
 * finish_one() on each item; that uses a preset size or calls measure(), drops what has vanished
 * or is empty, and passes the rest to to_finding().
 */
#include <tbb/parallel_for.h>

#include "sorvane/size.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

std::optional<Measured> measure(const std::string& path) {
  // Creating the Sizer reads the path's own metadata and fails without it.
  auto sizer = Sizer::create(path);
  if (!sizer.ok()) return std::nullopt;
  Measured m;
  m.bytes = sizer->size_of(path);
  m.unreadable = sizer->errors();
  return m;
}

namespace {

std::optional<Finding> finish_one(Item& item) {
  std::uint64_t size = 0;
  if (item.size_bytes) {
    size = *item.size_bytes;
  } else {
    if (!item.last_activity) item.last_activity = last_used(item.path);
    const auto m = measure(item.path);
    if (!m) return std::nullopt;  // vanished since the detector saw it
    size = m->bytes;
    if (m->unreadable > 0) item.details["unreadable_entries"] = m->unreadable;
  }
  if (size == 0 && !item.keep_if_empty) return std::nullopt;
  return to_finding(item, size);
}

}  // namespace

std::vector<Finding> finish(std::vector<Item> items) {
  std::vector<std::optional<Finding>> results(items.size());
  // Each task touches only its own item and its own result slot, so no lock is needed. The slots
  // also keep the findings in the order of the items, whichever task ends first.
  tbb::parallel_for(std::size_t{0}, items.size(), [&](std::size_t i) { results[i] = finish_one(items[i]); });
  std::vector<Finding> out;
  out.reserve(items.size());
  for (auto& r : results)
    if (r) out.push_back(std::move(*r));
  return out;
}

}  // namespace sorvane::system
