/*
 * Fills in items for the detectors and converts them into findings. The detail() overloads and
 * with_ methods return the item itself, so calls can be chained. to_finding() then merges the
 * details and derives status and cleanup from the tier, so the tier must be final by that point.
 */
#include "sorvane/system/framework.h"
#include "base/utf8.h"

namespace sorvane::system {

Item::Item(std::string id_, std::string path_, std::string name_, std::string reason_, Tier tier_,
           Category category_)
    : id(std::move(id_)),
      path(std::move(path_)),
      name(std::move(name_)),
      reason(std::move(reason_)),
      tier(tier_),
      category(category_) {}

// Detail texts often come from file names; JSON takes only valid UTF-8.
Item& Item::detail(const std::string& key, std::string_view text) {
  details[key] = lossy_utf8(text);
  return *this;
}
// Without this overload a string literal would pick the bool one, because pointer to bool is a
// built-in conversion and beats the one to string_view.
Item& Item::detail(const std::string& key, const char* text) { return detail(key, std::string_view(text)); }
Item& Item::detail(const std::string& key, const std::string& text) { return detail(key, std::string_view(text)); }
Item& Item::detail(const std::string& key, const std::optional<std::string>& text) {
  if (text) return detail(key, std::string_view(*text));
  // A missing text is stored as null, so the key is still there for readers of the details.
  details[key] = nullptr;
  return *this;
}
Item& Item::detail(const std::string& key, bool value) {
  details[key] = value;
  return *this;
}
Item& Item::detail(const std::string& key, std::uint64_t value) {
  details[key] = value;
  return *this;
}
Item& Item::detail(const std::string& key, const std::vector<std::string>& texts) {
  Json arr = Json::array();
  for (const auto& t : texts) arr.push_back(lossy_utf8(t));
  details[key] = std::move(arr);
  return *this;
}
Item& Item::with_reason(std::string text) {
  reason = std::move(text);
  return *this;
}
Item& Item::with_command(std::vector<std::string> argv) {
  command = std::move(argv);
  return *this;
}

Finding to_finding(const Item& item, std::uint64_t size) {
  Json details = Json::object();
  details["name"] = lossy_utf8(item.name);
  // Without a separate re-download size, the measured size stands in for it.
  if (item.tier == Tier::RegenerableExpensive) details["redownload_bytes"] = item.redownload_bytes.value_or(size);
  // Copied last, so a detail under "name" or "redownload_bytes" replaces the value set above.
  for (const auto& [key, value] : item.details.items()) details[key] = value;

  std::optional<Cleanup> cleanup;
  if (item.tier != Tier::Review) {
    // A command takes the place of the Trash move; `extra_paths` matter only when there is none.
    if (item.command) {
      cleanup = Cleanup::run(*item.command, {});
    } else {
      std::vector<std::string> paths{item.path};
      paths.insert(paths.end(), item.extra_paths.begin(), item.extra_paths.end());
      cleanup = Cleanup::trash(std::move(paths));
    }
  }

  Finding f;
  // The path is part of the id because several items may share `item.id`, as an editor's cache
  // folders do. It is made valid UTF-8 here, while `f.path` keeps the raw bytes.
  f.id = item.id + ":" + lossy_utf8(item.path);
  f.category = item.category;
  f.kind = item.id;
  f.path = item.path;
  f.size_bytes = size;
  f.tier = item.tier;
  f.status = item.tier == Tier::Review ? Status::Review : Status::Removable;
  f.reason = item.reason;
  f.last_activity = item.last_activity;
  f.details = std::move(details);
  f.cleanup = std::move(cleanup);
  return f;
}

}  // namespace sorvane::system
