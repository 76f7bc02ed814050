/*
 * Joins the project detectors and the system detectors into one list, project ones first, each
 * group in its own order.
 */
#include "sorvane/all_detectors.h"

#include "sorvane/project_detectors.h"
#include "sorvane/system/table.h"

namespace sorvane::detectors {

DetectorList all_detectors() {
  DetectorList list = project_detectors();
  for (auto& d : system::detectors()) list.push_back(std::move(d));
  return list;
}

}  // namespace sorvane::detectors
