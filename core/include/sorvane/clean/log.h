#pragma once
// The append-only record of what a cleanup did: an attempt line before an
// item is touched and a result line after. Compact JSON Lines with sorted
// keys; each line is one write followed by fdatasync, under one lock, so lines
// of one process never interleave and lines of several processes stay whole.
// Nothing here ever truncates or rotates the file.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/action_log_path.h"
#include "base/os_error.h"
#include "base/result.h"
#include "sorvane/clean/plan.h"
#include "sorvane/clean/results.h"
#include "sorvane/model.h"

namespace sorvane::clean {

class ActionLog {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix seconds

  // Creates the missing folders (0777 less umask) and opens the file for
  // appending (created 0666 less umask, never truncated).
  static Result<ActionLog, OsError> open(const std::string& path);

  // Keeps `actor` when it is 1-32 bytes of [a-z0-9._-]; otherwise the log has
  // no actor. A previous actor is replaced either way.
  ActionLog with_actor(std::optional<std::string_view> actor) &&;
  // Time source of the "ts" key; the system clock unless replaced (tests).
  ActionLog with_clock(Clock clock) &&;

  const std::string& path() const { return path_; }
  const std::optional<std::string>& actor() const { return actor_; }

  Result<Unit, OsError> record_attempt(const PlanItem& item) const;
  Result<Unit, OsError> record(const PlanItem& item, const ItemResult& result) const;
  // Adds the actor and appends the object as one compact line.
  Result<Unit, OsError> write(Json line) const;

  ActionLog(ActionLog&&) noexcept = default;
  ActionLog& operator=(ActionLog&&) noexcept = default;
  ~ActionLog();

 private:
  struct File {
    int fd = -1;
    std::mutex lock;
  };
  ActionLog(std::string path, std::unique_ptr<File> file);
  Json attempt_line(const PlanItem& item) const;

  std::string path_;
  std::optional<std::string> actor_;
  Clock clock_;
  std::unique_ptr<File> file_;
};

}  // namespace sorvane::clean
