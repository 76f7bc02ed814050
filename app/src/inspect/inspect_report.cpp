/*
 * Turns measured entries into the reply: make_report counts, orders and cuts them, and to_json
 * writes what is left.
 */
#include "inspect/inspect_report.h"

#include <algorithm>

namespace sorvane::app::inspect {

void sort_children(std::vector<InspectChild>& children) {
  std::stable_sort(children.begin(), children.end(), [](const InspectChild& a, const InspectChild& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    // std::string compares as unsigned bytes, so "B" < "a" and "z" < "é".
    return a.name < b.name;
  });
}

InspectReport make_report(std::string path, std::vector<InspectChild> children, bool partial) {
  InspectReport r;
  r.path = std::move(path);
  // Counted before the cut, so the page can tell how many entries it does not see.
  r.total_children = children.size();
  if (children.size() >= 2) sort_children(children);
  if (children.size() > kShownChildren) {
    // Relies on the sort above and must run before the resize. With 15 children the 12 largest
    // stay, the bytes of the last 3 go into other_bytes, and total_children remains 15.
    for (auto it = children.begin() + kShownChildren; it != children.end(); ++it) r.other_bytes += it->bytes;
    children.resize(kShownChildren);
  }
  r.children = std::move(children);
  r.partial = partial;
  return r;
}

nlohmann::ordered_json to_json(const InspectReport& report) {
  // ordered_json keeps the keys as inserted; plain json would sort them by name.
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (const auto& c : report.children) {
    nlohmann::ordered_json child;
    child["name"] = c.name;
    child["bytes"] = c.bytes;
    child["dir"] = c.dir;
    children.push_back(std::move(child));
  }
  nlohmann::ordered_json out;
  out["path"] = report.path;
  out["children"] = std::move(children);
  out["totalChildren"] = report.total_children;
  out["otherBytes"] = report.other_bytes;
  out["partial"] = report.partial;
  return out;
}

}  // namespace sorvane::app::inspect
