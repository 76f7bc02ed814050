// settings.json as the application reads it at start-up: whatever it takes,
// written back in either of its forms and read again, is the same settings.
#include "check.h"
#include "state/settings.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto settings = app::state::read_settings_text(fuzz::bytes(data, size));
  if (!settings) return 0;
  const auto from_file = app::state::read_settings_text(app::state::settings_pretty(*settings));
  FUZZ_CHECK(from_file && *from_file == *settings);
  const auto compact = nlohmann::json::parse(app::state::settings_compact(*settings), nullptr, false);
  FUZZ_CHECK(!compact.is_discarded());
  const auto from_arg = app::state::read_settings_arg(compact);
  FUZZ_CHECK(from_arg && *from_arg == *settings);
  return 0;
}
