#pragma once
// How long operations report phases and detector results. Implementations
// are called from many threads at once and must take care of that themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorvane/model.h"

namespace sorvane {

enum class Phase { Walk, Git, Size, IgnoreCheck, Analyze, Artifacts, Gh };

// "walk", "git", "size", "ignore-check", "analyze", "artifacts", "gh".
std::string_view phase_text(Phase p);

class Progress {
 public:
  virtual ~Progress() = default;
  virtual void start(Phase phase, std::optional<std::uint64_t> total) const = 0;
  virtual void advance(std::uint64_t n) const = 0;
  virtual void finish(Phase phase) const = 0;
  virtual void detector_finished(std::string_view id, Category category, std::uint64_t count,
                                 const std::optional<std::string>& error) const = 0;
  virtual void detector_findings(std::string_view id, Category category,
                                 const std::vector<Finding>& findings) const = 0;
};

class NoProgress final : public Progress {
 public:
  void start(Phase, std::optional<std::uint64_t>) const override {}
  void advance(std::uint64_t) const override {}
  void finish(Phase) const override {}
  void detector_finished(std::string_view, Category, std::uint64_t,
                         const std::optional<std::string>&) const override {}
  void detector_findings(std::string_view, Category, const std::vector<Finding>&) const override {}

  static const NoProgress& instance();
};

}  // namespace sorvane
