#include "sorvane/clean/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/env_folder.h"
#include "base/paths.h"
#include "base/rfc3339.h"
#include "base/utf8.h"
#include "clean/make_folders.h"
#include "sorvane/version.h"

namespace sorvane::clean {
namespace {

bool valid_actor(std::string_view actor) {
  if (actor.empty() || actor.size() > 32) return false;
  for (char c : actor) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Json text_array(const std::vector<std::string>& words) {
  Json out = Json::array();
  for (const auto& w : words) out.push_back(lossy_utf8(w));
  return out;
}

}  // namespace

ActionLog::ActionLog(std::string path, std::unique_ptr<File> file)
    : path_(std::move(path)), clock_(&now_secs), writer_(&::write), file_(std::move(file)) {}

ActionLog::~ActionLog() = default;

Result<ActionLog, OsError> ActionLog::open(const std::string& path) {
  if (!make_folders(parent_path(path), 0777)) return fail(OsError::last());
  // Read as well as append: the last byte tells whether a fragment is left.
  Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.ok()) return fail(OsError::last());
  auto file = std::make_unique<File>();
  file->fd = std::move(fd);
  return ActionLog(path, std::move(file));
}

ActionLog ActionLog::with_actor(std::optional<std::string_view> actor) && {
  actor_.reset();
  if (actor && valid_actor(*actor)) actor_ = std::string(*actor);
  return std::move(*this);
}

ActionLog ActionLog::with_clock(Clock clock) && {
  clock_ = std::move(clock);
  return std::move(*this);
}

ActionLog ActionLog::with_writer(WriteFn writer) && {
  writer_ = writer;
  return std::move(*this);
}

Json ActionLog::attempt_line(const PlanItem& item) const {
  Json line = Json::object();
  line["action"] = to_json(item.action);
  line["category"] = to_json(item.category);
  line["command"] = text_array(item.command);
  line["id"] = lossy_utf8(item.id);
  line["kind"] = lossy_utf8(item.kind);
  line["outcome"] = "attempt";
  line["paths"] = lossy_paths(item.paths);
  line["size_bytes"] = item.size_bytes;
  line["target"] = lossy_path(item.path);
  line["tool_version"] = kToolVersion;
  line["ts"] = time_json(clock_());
  return line;
}

Result<Unit, OsError> ActionLog::record_attempt(const PlanItem& item) const { return write(attempt_line(item)); }

Result<Unit, OsError> ActionLog::record(const PlanItem& item, const ItemResult& result) const {
  Json line = attempt_line(item);
  const Json r = to_json(result);
  for (const char* key : {"destination", "freed_bytes", "message", "outcome", "trashed"}) line[key] = r[key];
  return write(std::move(line));
}

Result<Unit, OsError> ActionLog::write(Json line) const {
  if (actor_) line["actor"] = *actor_;
  std::string buf = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  buf.push_back('\n');
  std::lock_guard<std::mutex> hold(file_->lock);
  const int fd = file_->fd.get();
  // Other processes of ours wait here; a file system without locks still
  // gets the newline rule below.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct Unlock {
    int fd;
    ~Unlock() { ::flock(fd, LOCK_UN); }
  } unlock{fd};

  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  if (sized && before.st_size > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n') buf.insert(buf.begin(), '\n');
  }
  // One write hands the whole line to the kernel, so appends of other
  // processes land before or after it, not inside it.
  std::size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = writer_(fd, buf.data() + done, buf.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const OsError err = OsError::last();
      // Cut what this line left behind, unless something else was appended
      // after it meanwhile.
      struct stat now {};
      if (done > 0 && sized && ::fstat(fd, &now) == 0 &&
          now.st_size == before.st_size + static_cast<off_t>(done)) {
        // When even this fails, the next append's newline keeps its record whole.
        if (::ftruncate(fd, before.st_size) != 0) return fail(err);
      }
      return fail(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0) return fail(OsError::last());
  return Unit{};
}

}  // namespace sorvane::clean
