#pragma once
// The 25 machine-wide detectors in the order they run and report: AI model
// stores, containers, package caches, Android, editors.

#include <memory>

#include "sorvane/detector.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

// The table's detectors, each sharing the one snapshot.
DetectorList detectors_with(std::shared_ptr<const SystemEnv> env);
// The same over a fresh snapshot of the process environment.
DetectorList detectors();

}  // namespace sorvane::system
