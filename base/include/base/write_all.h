#pragma once
// Writing a whole buffer to a descriptor: the one loop over short writes
// and EINTR. It allocates nothing and throws nothing, so signal handlers
// and crash paths may use it.

#include <string_view>

namespace sorvane {

// 0 when every byte was written, else the errno of the write that failed.
int write_all(int fd, std::string_view data) noexcept;

}  // namespace sorvane
