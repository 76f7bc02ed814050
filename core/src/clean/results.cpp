#include "sorvane/clean/results.h"

#include "base/utf8.h"

namespace sorvane::clean {

ItemResult ItemResult::skipped(std::string message) {
  ItemResult r;
  r.outcome = Outcome::Skipped;
  r.message = std::move(message);
  return r;
}

std::string_view to_text(Outcome o) {
  switch (o) {
    case Outcome::Done: return "done";
    case Outcome::Skipped: return "skipped";
    case Outcome::Failed: return "failed";
  }
  return "failed";
}

Json to_json(Outcome o) { return std::string(to_text(o)); }

Json to_json(const Trashed& t) {
  Json j = Json::object();
  j["location"] = t.location ? Json(lossy_path(*t.location)) : Json(nullptr);
  j["original"] = lossy_path(t.original);
  // Added keys, left out when unknown: readers that do not know them skip them.
  if (t.identity) {
    j["device"] = t.identity->device;
    j["inode"] = t.identity->inode;
    if (t.identity->birth_ns) j["birth_ns"] = *t.identity->birth_ns;
  }
  return j;
}

Json to_json(const ItemResult& r) {
  Json trashed = Json::array();
  for (const auto& t : r.trashed) trashed.push_back(to_json(t));
  Json j = Json::object();
  // Messages may carry a tool's output; lossy text keeps the dump from throwing.
  j["destination"] = r.destination ? Json(lossy_utf8(*r.destination)) : Json(nullptr);
  j["freed_bytes"] = r.freed_bytes;
  j["message"] = lossy_utf8(r.message);
  j["outcome"] = to_json(r.outcome);
  j["trashed"] = std::move(trashed);
  return j;
}

}  // namespace sorvane::clean
