#pragma once
// Machine-wide detectors behind the common detector interface, and the runner
// the caches command uses in place of the full scan driver.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sorvane/detector.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

class SystemDetector final : public Detector {
 public:
  SystemDetector(std::string id, Category category, std::shared_ptr<const SystemEnv> env, DetectorFn fn);

  std::string_view id() const override { return id_; }
  Category category() const override { return category_; }
  // Never fails: what the function cannot find is simply not reported.
  Result<std::vector<Finding>> scan(const ScanContext& ctx) const override;

 private:
  std::string id_;
  Category category_;
  std::shared_ptr<const SystemEnv> env_;
  DetectorFn fn_;
};

struct RunOutput {
  std::vector<Finding> findings;  // largest first, then by id
  std::vector<std::pair<std::string, std::chrono::nanoseconds>> timings;  // list order
};

// One thread per detector. A detector whose thread throws is left out of
// both findings and timings; the others are returned as usual.
RunOutput run(const DetectorList& list, const ScanContext& ctx);

// Largest first, then by id byte-wise; stable.
void sort_findings(std::vector<Finding>& findings);

}  // namespace sorvane::system
