/*
 * Resolves the running executable's path and replaces a program file with new bytes. Contents,
 * mode, flush and close must all succeed on a temporary file before the rename makes it the
 * target. Failures along that path share one cleanup step, which deletes the temporary file and
 * passes the error on.
 */
#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "base/paths.h"
#include "base/write_all.h"

namespace sorvane::app::update {

namespace {

std::string os_message(const std::string& what, int err = errno) { return what + ": " + std::strerror(err); }

}  // namespace

Result<std::string, std::string> running_program() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return fail(os_message("could not find the running program"));
  // readlink cuts a long path silently and adds no terminator, so a full buffer may hold a
  // truncated path; 4095 bytes is the longest accepted.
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
  Fd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.ok()) return fail(os_message("could not write beside " + target));
  // Callers build the message before this body runs, so errno is read before the cleanup calls can
  // change it.
  auto abandon = [&](std::string message) -> Result<Unit, std::string> {
    fd.reset();
    unlink(temp.c_str());
    return fail(std::move(message));
  };

  if (const int err = write_all(fd.get(), bytes); err != 0) return abandon(os_message("could not write the update", err));
  // mkostemp gives the file to its owner for reading and writing only; without the old mode the
  // program could not be executed.
  if (fchmod(fd.get(), st.st_mode & 07777) != 0) return abandon(os_message("could not set the update's mode"));
  // Without this flush, a crash after the rename could leave the target's name on incomplete data.
  if (fsync(fd.get()) != 0) return abandon(os_message("could not flush the update"));
  if (const int err = fd.close(); err != 0) return abandon(os_message("could not write the update", err));
  if (rename(temp.c_str(), target.c_str()) != 0) return abandon(os_message("could not replace " + target));

  // The rename itself survives a crash only once the folder is flushed. It
  // has happened by now, so a folder that cannot be flushed is not a failure.
  const Fd dir(open(parent_path(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.ok()) (void)fsync(dir.get());
  return Unit{};
}

}  // namespace sorvane::app::update
