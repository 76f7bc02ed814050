// `git check-ignore -z --stdin` answers: the NUL field reader.
#include "check.h"
#include "sorvane/git_porcelain.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::bytes(data, size);
  const auto fields = git::nul_fields(in);
  // Every non-empty field, in order, and nothing else: joined back with the
  // empty ones dropped, they are the input.
  std::string want, got;
  std::string_view rest = in;
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    const auto piece = rest.substr(0, nul);
    if (!piece.empty()) want.append(piece).push_back('\0');
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  for (const auto f : fields) {
    FUZZ_CHECK(!f.empty() && f.find('\0') == std::string_view::npos);
    FUZZ_CHECK(f.data() >= in.data() && f.data() + f.size() <= in.data() + in.size());
    got.append(f).push_back('\0');
  }
  FUZZ_CHECK(got == want);
  return 0;
}
