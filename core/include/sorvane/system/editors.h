#pragma once
// Caches that code editors rebuild by themselves: the Electron editors' cache
// folders and the JetBrains IDEs' per-product caches.

#include <string>
#include <string_view>
#include <vector>

#include "sorvane/model.h"
#include "sorvane/system/framework.h"

namespace sorvane::system::editors {

// The cache folders of one Electron editor below its configuration folder.
std::vector<Finding> electron(const SystemEnv& env, const std::string& home, std::string_view config_sub,
                              std::string_view label, std::string_view item_id);
std::vector<Finding> vscode(const SystemEnv& env, const std::string& home);
std::vector<Finding> cursor(const SystemEnv& env, const std::string& home);
std::vector<Finding> jetbrains(const SystemEnv& env, const std::string& home);

}  // namespace sorvane::system::editors
