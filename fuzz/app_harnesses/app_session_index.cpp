// agents-index.json as a scan reads it back: the index it yields is written
// and read again unchanged.
#include "agents/session_index.h"
#include "check.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::TempFolder in, out;
  in.write("agents-index.json", fuzz::bytes(data, size));
  const auto index = app::agents::read_session_index(in.path());
  out.write("agents-index.json", app::agents::serialize_session_index(index));
  FUZZ_CHECK(app::agents::read_session_index(out.path()) == index);
  return 0;
}
