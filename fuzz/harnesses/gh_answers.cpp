// What `gh` and `git remote get-url` answer: remote URLs, repository facts and
// the merged pull requests, and the pick among them.
#include "check.h"
#include "sorvane/worktree/gh.h"

using namespace sorvane;
namespace gh = sorvane::worktree::gh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::bytes(data, size);

  // "host/owner/repo" only, passed to gh as an operand: never an option, no
  // credentials, the host in lower case.
  if (const auto spec = gh::parse_remote(in)) {
    FUZZ_CHECK(!spec->empty() && spec->front() != '-');
    FUZZ_CHECK(std::count(spec->begin(), spec->end(), '/') == 2);
    FUZZ_CHECK(spec->find('@') == std::string::npos && spec->find(':') == std::string::npos);
    const std::string host = spec->substr(0, spec->find('/'));
    for (const char c : host) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  }

  if (const auto facts = gh::parse_repo_info(in)) {
    FUZZ_CHECK(!facts->default_branch.empty() && !facts->owner.empty());
  }

  if (const auto prs = gh::parse_prs(in)) {
    for (const auto& pr : *prs) FUZZ_CHECK(!pr.merged_at.empty());
    const std::string head = prs->empty() ? std::string(40, 'a') : prs->front().head_ref_oid;
    const auto pick = gh::decide(head, *prs);
    FUZZ_CHECK(pick.has_value() == !prs->empty());
    if (pick) {
      FUZZ_CHECK(pick->index < prs->size());
      if (pick->pick == gh::Pick::HeadMatch) FUZZ_CHECK((*prs)[pick->index].head_ref_oid == head);
    }
    for (const auto& pr : *prs) (void)gh::relevant(pr, "main", "owner");
  }
  return 0;
}
