// `git status --porcelain=v1 -z` output: the shared record reader and the
// worktree removal's list of ignored entries built on it.
#include "check.h"
#include "base/paths.h"
#include "sorvane/clean/worktree_remove.h"
#include "sorvane/git_porcelain.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::bytes(data, size);
  const auto records = git::status_records(in);
  const auto ignored = clean::worktree_remove::ignored_entries(in, "/w/t");
  FUZZ_CHECK(records.has_value() == ignored.has_value());
  if (!records) return 0;

  // The records are the whole input: written back they give it unchanged.
  std::string again;
  std::vector<std::string> want;
  for (const auto& r : *records) {
    FUZZ_CHECK(r.original.has_value() == git::has_original(r.index, r.worktree));
    again += r.index;
    again += r.worktree;
    again += ' ';
    again.append(r.path).push_back('\0');
    if (r.original) again.append(*r.original).push_back('\0');
    if (r.ignored()) {
      std::string_view rel = r.path;
      if (rel.back() == '/') rel.remove_suffix(1);
      want.push_back(join_path("/w/t", rel));
    }
  }
  FUZZ_CHECK(again == in);
  // Only ignored records are listed, and each lies strictly inside the worktree.
  FUZZ_CHECK(*ignored == want);
  for (const auto& p : *ignored) {
    FUZZ_CHECK(strictly_below(p, "/w/t"));
    for (const auto part : path_components(p)) FUZZ_CHECK(part != ".." && part != ".");
  }
  return 0;
}
