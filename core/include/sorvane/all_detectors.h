#pragma once
// The full detector list of a scan: the two project detectors, then the
// machine-wide table.

#include "sorvane/detector.h"

namespace sorvane::detectors {

// "worktrees", "artifacts", then the 25 machine-wide detectors in table
// order, over a fresh snapshot of the process environment.
DetectorList all_detectors();

}  // namespace sorvane::detectors
