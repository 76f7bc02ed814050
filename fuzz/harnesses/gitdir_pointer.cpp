// A worktree's `.git` file ("gitdir: PATH"), read as discovery reads it.
#include "check.h"
#include "base/paths.h"
#include "sorvane/worktree/discover.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemFile file;
  file.set(fuzz::bytes(data, size));
  const auto gitdir = worktree::discover::read_gitdir_pointer(file.path());
  if (!gitdir) return 0;
  // An absolute, normalised path: normalising it again changes nothing, and
  // no "." component is left.
  FUZZ_CHECK(!gitdir->empty() && gitdir->front() == '/');
  FUZZ_CHECK(worktree::discover::absolutize("/", *gitdir) == *gitdir);
  for (const auto part : path_components(*gitdir)) FUZZ_CHECK(part != ".");
  (void)worktree::discover::is_linked_worktree_gitdir(*gitdir);
  return 0;
}
