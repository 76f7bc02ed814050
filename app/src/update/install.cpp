#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/paths.h"

namespace sorvane::app::update {

namespace {

std::string os_message(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Result<std::string, std::string> running_program() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return fail(os_message("could not find the running program"));
  if (static_cast<size_t>(n) == buf.size()) return fail(std::string("the running program's path is too long"));
  return std::string(buf.data(), static_cast<size_t>(n));
}

Result<Unit, std::string> install_by_rename(const std::string& target, std::string_view bytes) {
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) return fail(os_message("could not read " + target));
  if (!S_ISREG(st.st_mode)) return fail(target + " is not a regular file");

  std::string name = ".";
  name.append(file_name(target));
  name.append(".update-XXXXXX");
  std::string temp = join_path(parent_path(target), name);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(os_message("could not write beside " + target));
  auto abandon = [&](std::string message) -> Result<Unit, std::string> {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    return fail(std::move(message));
  };

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return abandon(os_message("could not write the update"));
    }
    done += static_cast<size_t>(w);
  }
  if (fchmod(fd, st.st_mode & 07777) != 0) return abandon(os_message("could not set the update's mode"));
  if (fsync(fd) != 0) return abandon(os_message("could not flush the update"));
  int rc = close(fd);
  fd = -1;
  if (rc != 0) return abandon(os_message("could not write the update"));
  if (rename(temp.c_str(), target.c_str()) != 0) return abandon(os_message("could not replace " + target));

  // The rename itself survives a crash only once the folder is flushed.
  int dir = open(parent_path(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return Unit{};
}

}  // namespace sorvane::app::update
