/*
 * Gives each progress phase a fixed lowercase name, falling back to "walk", and hands out one
 * NoProgress object that is built on first use and shared.
 */
#include "sorvane/progress.h"

namespace sorvane {

std::string_view phase_text(Phase p) {
  switch (p) {
    case Phase::Walk: return "walk";
    case Phase::Git: return "git";
    case Phase::Size: return "size";
    case Phase::IgnoreCheck: return "ignore-check";
    case Phase::Analyze: return "analyze";
    case Phase::Artifacts: return "artifacts";
    case Phase::Gh: return "gh";
  }
  return "walk";
}

const NoProgress& NoProgress::instance() {
  static const NoProgress p;
  return p;
}

}  // namespace sorvane
