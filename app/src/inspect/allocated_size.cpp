#include "inspect/allocated_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/dirents.h"
#include "base/fd.h"
#include "base/fs_meta.h"

namespace sorvane::app::inspect {

namespace {

// An open folder is shared by the entries of it still waiting on the stack;
// the last of them to go closes it.
struct Pending {
  std::shared_ptr<const Fd> parent;  // null: the caller's descriptor
  std::string name;
};

}  // namespace

std::uint64_t allocated_size_until(InspectWalk& walk, int dir_fd, const std::string& name) {
  std::uint64_t total = 0;
  std::vector<Pending> stack;
  stack.push_back(Pending{nullptr, name});
  while (!stack.empty()) {
    if (walk.now() >= walk.deadline) {
      walk.partial = true;
      return total;
    }
    const Pending p = std::move(stack.back());
    stack.pop_back();
    const int at = p.parent ? p.parent->get() : dir_fd;

    struct stat st;
    if (::fstatat(at, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto dev = static_cast<std::uint64_t>(st.st_dev);
    if (dev != walk.device) continue;  // a mount point: neither counted nor entered
    const bool is_dir = S_ISDIR(st.st_mode);
    if (!is_dir && st.st_nlink >= 2 && !walk.seen.emplace(dev, static_cast<std::uint64_t>(st.st_ino)).second)
      continue;

    if (is_dir) {
      // O_NOFOLLOW: a folder replaced by a link since the fstatat fails
      // here instead of leading the walk elsewhere.
      Fd fd(::openat(at, p.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (fd.ok()) {
        const auto folder = std::make_shared<const Fd>(std::move(fd));
        struct stat opened;
        // Another folder renamed into place since is not the one examined.
        if (::fstat(folder->get(), &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
          // A listing that fails part-way keeps what it read.
          (void)detail::for_each_dirent(folder->get(), [&](std::string_view entry, unsigned char) {
            stack.push_back(Pending{folder, std::string(entry)});
          });
        }
      }
    }
    total += fs::allocated_bytes(st);
  }
  return total;
}

}  // namespace sorvane::app::inspect
