#pragma once
// The project scan as one include: the dormancy verdict, the repository
// analysis, discovery and the scan itself.

#include "sorvane/projects/analysis.h"
#include "sorvane/projects/discovery.h"
#include "sorvane/projects/repo_status.h"
#include "sorvane/projects/scan.h"
