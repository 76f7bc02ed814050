// Runs one harness once over every file of the folders given: its seeds and
// the minimized inputs of past findings, as a regression test in the normal
// build. A broken property aborts, and the last "input:" line names the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Harness {
  std::string_view name;
  int (*run)(const std::uint8_t*, std::size_t);
};

#include "fuzz_table.inc"

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_seeds HARNESS FOLDER...\n");
    return 2;
  }
  const auto* harness = std::find_if(std::begin(kHarnesses), std::end(kHarnesses),
                                     [&](const Harness& h) { return h.name == argv[1]; });
  if (harness == std::end(kHarnesses)) {
    std::fprintf(stderr, "fuzz_seeds: no harness %s\n", argv[1]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) continue;
    for (const auto& e : std::filesystem::directory_iterator(argv[i])) {
      if (e.is_regular_file()) inputs.push_back(e.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  // A harness without seeds would pass by testing nothing.
  if (inputs.empty()) {
    std::fprintf(stderr, "fuzz_seeds: no inputs for %s\n", argv[1]);
    return 1;
  }
  for (const auto& path : inputs) {
    std::fprintf(stderr, "input: %s\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", path.c_str());
      return 1;
    }
    harness->run(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  std::fprintf(stderr, "%s: %zu inputs\n", argv[1], inputs.size());
  return 0;
}
