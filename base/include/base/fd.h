#pragma once
// The one owner of a file descriptor: move-only, closed exactly once, when
// its owner goes or on close(). Code that takes over a descriptor takes an
// Fd, never a bare int.

#include <errno.h>
#include <unistd.h>

#include <utility>

namespace sorvane {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes now; the errno of a failed close, 0 otherwise. A descriptor whose
  // close failed is still gone, so it is never closed twice.
  int close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }
  void reset() { (void)close(); }

 private:
  int fd_ = -1;
};

}  // namespace sorvane
