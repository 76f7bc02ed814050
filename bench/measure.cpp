// Measures or walks one folder the way the scan does, for bench/run.sh.
//   sorvane-measure size DIR   allocated bytes of DIR (as du -sxB1 counts them)
//   sorvane-measure walk DIR   walks every folder (no skip names, no depth
//                              limit worth the name) and counts entries
//   sorvane-measure projects DIR
//                              the whole project scan over DIR (default
//                              options, git included) and its figures

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "sorvane/projects/scan.h"
#include "sorvane/size.h"
#include "sorvane/walk.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: sorvane-measure size|walk|projects DIR\n");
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

double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

int projects(const std::string& dir) {
  const auto start = std::chrono::steady_clock::now();
  auto scan = sorvane::projects::scan(sorvane::worktree::ScanOptions::make({dir}), sorvane::NoProgress::instance());
  const auto wall = std::chrono::steady_clock::now() - start;
  if (!scan) {
    std::fprintf(stderr, "sorvane-measure: %s: %s\n", dir.c_str(), scan.error().message().c_str());
    return 1;
  }
  std::uint64_t findings = 0;
  std::uint64_t bytes = 0;
  for (const auto& p : scan->projects)
    for (const auto& a : p.artifacts) {
      ++findings;
      bytes += a.bytes;
    }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("wall %.1f ms\n", ms(std::chrono::duration_cast<std::chrono::nanoseconds>(wall)));
  std::printf("git_calls %llu\n", static_cast<unsigned long long>(scan->git_calls));
  std::printf("repositories %llu\n", static_cast<unsigned long long>(scan->repo_count));
  std::printf("worktrees %zu\n", scan->worktree_scan.worktrees.size());
  std::printf("folders_walked %llu\n", static_cast<unsigned long long>(scan->worktree_scan.stats.folders));
  std::printf("artifact_candidates %llu\n", static_cast<unsigned long long>(scan->artifact_candidates));
  std::printf("projects %zu\n", scan->projects.size());
  std::printf("artifact_findings %llu\n", static_cast<unsigned long long>(findings));
  std::printf("artifact_bytes %llu\n", static_cast<unsigned long long>(bytes));
  std::printf("size_errors %llu\n", static_cast<unsigned long long>(scan->size_errors));
  // Linux reports ru_maxrss in KiB.
  std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
  // Phases overlap (the repository analysis runs beside the worktree
  // analysis), so they do not add up to the wall time.
  for (const auto& t : scan->timings)
    std::printf("phase %s %.1f ms\n", std::string(sorvane::phase_text(t.phase)).c_str(), ms(t.elapsed));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  if (std::strcmp(argv[1], "size") == 0) return size(argv[2]);
  if (std::strcmp(argv[1], "walk") == 0) return walk(argv[2]);
  if (std::strcmp(argv[1], "projects") == 0) return projects(argv[2]);
  return usage();
}
