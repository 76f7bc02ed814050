// Measures or walks one folder the way the scan does, for bench/run.sh.
//   sorvane-measure size DIR   allocated bytes of DIR (as du -sxB1 counts them)
//   sorvane-measure walk DIR   walks every folder (no skip names, no depth
//                              limit worth the name) and counts entries

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "sorvane/size.h"
#include "sorvane/walk.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: sorvane-measure size|walk DIR\n");
  return 2;
}

int size(const std::string& dir) {
  auto sizer = sorvane::Sizer::create(dir);
  if (!sizer) {
    std::fprintf(stderr, "sorvane-measure: %s: %s\n", dir.c_str(), sizer.error().text().c_str());
    return 1;
  }
  const std::uint64_t total = sizer->size_of(dir);
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  if (sizer->errors()) std::fprintf(stderr, "errors: %llu\n", static_cast<unsigned long long>(sizer->errors()));
  return 0;
}

int walk(const std::string& dir) {
  sorvane::WalkOptions options;  // no skip names: every folder is entered
  options.max_depth = 1000;
  std::atomic<std::uint64_t> entries{0};
  const auto stats = sorvane::walk::walk(
      {dir}, options, sorvane::NoProgress::instance(),
      [&](const std::string&, std::uint32_t, const std::vector<sorvane::Entry>& e) {
        entries.fetch_add(e.size(), std::memory_order_relaxed);
      });
  std::printf("folders %llu entries %llu permission_denied %llu other_errors %llu\n",
              static_cast<unsigned long long>(stats.folders), static_cast<unsigned long long>(entries.load()),
              static_cast<unsigned long long>(stats.permission_denied),
              static_cast<unsigned long long>(stats.other_errors));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  if (std::strcmp(argv[1], "size") == 0) return size(argv[2]);
  if (std::strcmp(argv[1], "walk") == 0) return walk(argv[2]);
  return usage();
}
