#pragma once
// The one folder reader: a folder's entries straight from getdents64 in
// large batches (fdopendir would add an fstat and an fcntl per folder, and
// readdir a copy), from the descriptor the caller already holds, which stays
// open and owned by the caller.

#include <dirent.h>
#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace sorvane::detail {

// One buffer per thread; a listing never nests inside another on one thread
// because callers finish reading before they descend.
inline char* dirent_buffer(std::size_t& size) {
  alignas(8) static thread_local char buf[64 * 1024];
  size = sizeof buf;
  return buf;
}

// Calls on_entry(name, d_type) for each entry of the open folder `fd`, "."
// and ".." left out, in the kernel's order, from the descriptor's current
// offset. `name` is NUL-terminated, so name.data() can go to the *at calls.
// An on_entry that returns bool ends the listing early by returning false.
// Returns 0 at the end of the folder or an early end, or the errno of the
// read that failed part-way.
template <class F>
int for_each_dirent(int fd, F&& on_entry) {
  std::size_t cap = 0;
  char* buf = dirent_buffer(cap);
  for (;;) {
    const ssize_t n = ::getdents64(fd, buf, cap);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Kernel record layout: u64 ino, s64 off, u16 reclen, u8 type, name\0.
    for (ssize_t off = 0; off < n;) {
      const char* rec = buf + off;
      std::uint16_t reclen = 0;
      std::memcpy(&reclen, rec + 16, sizeof reclen);
      const auto type = static_cast<unsigned char>(rec[18]);
      const char* name = rec + 19;
      off += reclen;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view, unsigned char>, bool>) {
        if (!on_entry(std::string_view(name), type)) return 0;
      } else {
        on_entry(std::string_view(name), type);
      }
    }
  }
}

}  // namespace sorvane::detail
