#pragma once
// The append-only record of what a cleanup did: an attempt line before an
// item is touched and a result line after. Compact JSON Lines with sorted
// keys; each line is one write followed by fdatasync, under one lock, so lines
// of one process never interleave and lines of several processes stay whole.
//
// Every line in the file stays one JSON object, even when a write stops
// short (a full disk, which is when people run a disk cleaner): a failed
// append is cut back off the file, and an append to a file that does not end
// in a newline (a fragment left by a crash) starts with one, so a record is
// never glued to a fragment and lost. Appends of our processes hold an
// exclusive flock for that check, the write and the cut. Nothing else ever
// truncates or rotates the file.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/action_log_path.h"
#include "base/fd.h"
#include "base/os_error.h"
#include "base/result.h"
#include "sorvane/clean/plan.h"
#include "sorvane/clean/results.h"
#include "sorvane/model.h"

namespace sorvane::clean {

class ActionLog {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix seconds
  // The write step (write(2) by default), replaceable so that tests can stop
  // a line short as a full disk does.
  using WriteFn = ssize_t (*)(int fd, const void* buf, std::size_t n);

  // Creates the missing folders (0777 less umask) and opens the file for
  // appending (created 0666 less umask, never truncated).
  static Result<ActionLog, OsError> open(const std::string& path);

  // Keeps `actor` when it is 1-32 bytes of [a-z0-9._-]; otherwise the log has
  // no actor. A previous actor is replaced either way.
  ActionLog with_actor(std::optional<std::string_view> actor) &&;
  // Time source of the "ts" key; the system clock unless replaced (tests).
  ActionLog with_clock(Clock clock) &&;
  ActionLog with_writer(WriteFn writer) &&;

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
    Fd fd;
    std::mutex lock;
  };
  ActionLog(std::string path, std::unique_ptr<File> file);
  Json attempt_line(const PlanItem& item) const;

  std::string path_;
  std::optional<std::string> actor_;
  Clock clock_;
  WriteFn writer_;
  std::unique_ptr<File> file_;
};

}  // namespace sorvane::clean
