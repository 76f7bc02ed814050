// Docker's size and count texts ("1.5GB", "+12", " 7 ") and the checked
// readers behind them.
#include <limits>

#include "check.h"
#include "base/parse_int.h"
#include "sorvane/system/containers.h"
#include "sorvane/system/framework.h"

using namespace sorvane;

namespace {

// The decimal value of plain digits, or nothing past 64 bits.
std::optional<std::uint64_t> reference_digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned __int128 v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint64_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::bytes(data, size));
  Json row = Json::object();
  row["n"] = text;  // the reader gets exactly these bytes; dumping is never asked
  const std::uint64_t n = system::containers::count(row, "n");
  const std::uint64_t bytes = system::containers::size_of_field(row, "n");
  const auto human = system::parse_human_bytes(text);
  FUZZ_CHECK(bytes == human.value_or(0));

  // Plain digits: the count is their value, 0 past 64 bits; a size in bytes
  // never wraps either.
  if (const auto want = reference_digits(text)) {
    FUZZ_CHECK(n == *want);
  } else if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    FUZZ_CHECK(n == 0);
  }
  if (human && text.find_first_not_of("0123456789") == std::string::npos && reference_digits(text)) {
    const double exact = static_cast<double>(*reference_digits(text));
    FUZZ_CHECK(static_cast<double>(*human) == exact || *human == std::numeric_limits<std::uint64_t>::max());
  }
  return 0;
}
