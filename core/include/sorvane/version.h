#pragma once

namespace sorvane {

// The program's version, as the version line and every JSON document show it.
inline constexpr const char* kToolVersion = SORVANE_VERSION;

}  // namespace sorvane
