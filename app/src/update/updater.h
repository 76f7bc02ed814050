#pragma once
// The update flow behind the pages' updater commands, free of GTK: ask the
// feed whether a release newer than the running one exists and remember it
// under a handle; later download it, check its minisign signature against
// the configured key, and only then install it by rename. Nothing is
// written before the signature holds, and a failure leaves the program as
// it was. Safe to call from several threads.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "context/app_context.h"
#include "update/feed.h"
#include "update/http_get.h"

namespace sorvane::app::update {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // the first one that answers is used
  std::string pubkey;                  // as the build settings carry it
  context::SemVer current;
  std::string target;  // the file to replace; empty: the running program
  HttpOptions http;    // limits, deadline, test seam; its progress hook is ignored
  // The program file belongs to the package manager (a build for the
  // package): an update is still offered, but installing it is left to the
  // package manager, which would otherwise keep a record of a file that is
  // no longer the one it installed.
  bool package_managed = false;
};

// The "updater" plug-in settings of the context ("endpoints", "pubkey"), and
// whether this build was made for the package.
UpdaterConfig config_from_context(const context::AppContext& ctx);

struct Offer {
  int64_t rid = 0;
  std::string version;
  std::string notes;
};

// What the page's check resolves to: {rid, version, currentVersion, body}.
nlohmann::json to_json(const Offer& offer, const context::SemVer& current);

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // None when the feed offers nothing newer than the running version.
  Result<std::optional<Offer>, std::string> check();

  // `progress` gets (bytes so far, total or 0) while downloading.
  Result<Unit, std::string> download_and_install(int64_t rid,
                                                 std::function<void(uint64_t, uint64_t)> progress = {});

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
  std::mutex mu_;
  std::map<int64_t, FeedEntry> offers_;
  int64_t next_rid_ = 1;
};

}  // namespace sorvane::app::update
