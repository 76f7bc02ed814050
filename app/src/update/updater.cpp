/*
 * Finds a newer release through the configured endpoints and installs it on request. A check
 * stores the whole feed entry under a fresh handle and gives the caller only the handle, version
 * and notes; installing looks the entry up again, so the address and signature come from the feed
 * and not from the caller. The mutex guards the stored offers and the handle counter, and is not
 * held during network or file work.
 */
#include "update/updater.h"

#include <algorithm>

#include "update/install.h"
#include "update/minisign.h"
#include "update/version.h"

namespace sorvane::app::update {

namespace {

// The feed is a small document: anything bigger or slower is not a feed.
constexpr uint64_t kFeedMaxBytes = 1 << 20;
constexpr std::chrono::minutes kFeedDeadline{2};

#ifdef SORVANE_PACKAGED
constexpr bool kBuiltForPackage = true;
#else
constexpr bool kBuiltForPackage = false;
#endif

}  // namespace

// Missing or wrongly typed settings are skipped and keep their defaults; check() then reports an
// unusable key or an empty endpoint list.
UpdaterConfig config_from_context(const context::AppContext& ctx) {
  UpdaterConfig c;
  c.current = ctx.package.version;
  c.package_managed = kBuiltForPackage;
  auto it = ctx.plugins.find("updater");
  if (it == ctx.plugins.end() || !it->is_object()) return c;
  if (auto e = it->find("endpoints"); e != it->end() && e->is_array())
    for (const auto& url : *e)
      if (url.is_string()) c.endpoints.push_back(url.get<std::string>());
  if (auto k = it->find("pubkey"); k != it->end() && k->is_string()) c.pubkey = k->get<std::string>();
  return c;
}

nlohmann::json to_json(const Offer& offer, const context::SemVer& current) {
  return {{"rid", offer.rid},
          {"version", offer.version},
          {"currentVersion", current.text()},
          {"body", offer.notes.empty() ? nlohmann::json(nullptr) : nlohmann::json(offer.notes)}};
}

Result<std::optional<Offer>, std::string> Updater::check() {
  // A key that cannot verify anything makes every offer useless: say so now.
  auto key = parse_public_key(config_.pubkey);
  if (!key) return fail(key.error());
  if (config_.endpoints.empty()) return fail(std::string("no update endpoint is configured"));

  std::string last_error;
  // Only a failed fetch moves on to the next endpoint. Once one answers, its feed decides: a
  // malformed one ends the check with an error, and one with nothing newer ends it with no offer.
  for (const auto& url : config_.endpoints) {
    HttpOptions http = config_.http;
    http.progress = nullptr;
    // The smaller limit wins: the default 512 MiB becomes 1 MiB and the hour below becomes two
    // minutes, while tighter configured values stay.
    http.max_bytes = std::min(http.max_bytes, kFeedMaxBytes);
    http.deadline = std::min<std::chrono::milliseconds>(http.deadline, kFeedDeadline);
    auto body = http_get(url, http);
    if (!body) {
      last_error = body.error();
      continue;
    }
    auto entry = parse_feed(*body);
    if (!entry) return fail(entry.error());
    if (!is_newer(entry->version, config_.current)) return std::optional<Offer>();
    std::lock_guard lock(mu_);
    // The texts are copied into the offer first, because the next line moves the entry into the
    // map.
    Offer offer{next_rid_++, entry->version_text, entry->notes};
    offers_.emplace(offer.rid, std::move(*entry));
    return std::optional<Offer>(std::move(offer));
  }
  return fail(last_error);
}

Result<Unit, std::string> Updater::download_and_install(int64_t rid, std::function<void(uint64_t, uint64_t)> progress) {
  if (config_.package_managed)
    return fail(std::string(
        "sorvane was installed by your package manager: update it there (for example sudo apt upgrade)"));
  FeedEntry entry;
  {
    std::lock_guard lock(mu_);
    auto it = offers_.find(rid);
    if (it == offers_.end()) return fail(std::string("no update was offered under that handle"));
    // Copied so the lock can be released before the long download, during which another call may
    // erase the entry.
    entry = it->second;
  }
  auto key = parse_public_key(config_.pubkey);
  if (!key) return fail(key.error());
  std::string target = config_.target;
  if (target.empty()) {
    auto self = running_program();
    if (!self) return fail(self.error());
    target = *self;
  }

  HttpOptions http = config_.http;
  http.progress = std::move(progress);
  auto bytes = http_get(entry.url, http);
  if (!bytes) return fail(bytes.error());
  if (bytes->empty()) return fail(std::string("the update file is empty"));
  // The signature is checked over the same in-memory bytes that are installed next, so nothing can
  // change between check and write.
  auto verified = verify(*key, *bytes, entry.signature);
  if (!verified) return fail(verified.error());
  auto installed = install_by_rename(target, *bytes);
  if (!installed) return fail(installed.error());
  std::lock_guard lock(mu_);
  // Erased only on success, so a failed download or install can be tried again with the same
  // handle.
  offers_.erase(rid);
  return Unit{};
}

}  // namespace sorvane::app::update
