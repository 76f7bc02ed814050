#pragma once
// The machine-wide detectors of the other families, as the detector table
// calls them: each takes the snapshot and the scan's home folder and never
// fails. Their own headers (ai.h, ollama.h, containers.h, android.h,
// editors.h) declare the same functions with more beside them.

#include <string>
#include <vector>

#include "sorvane/model.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

namespace ai {
std::vector<Finding> ollama(const SystemEnv& env, const std::string& home);
std::vector<Finding> huggingface(const SystemEnv& env, const std::string& home);
std::vector<Finding> lmstudio(const SystemEnv& env, const std::string& home);
std::vector<Finding> torch(const SystemEnv& env, const std::string& home);
std::vector<Finding> whisper(const SystemEnv& env, const std::string& home);
}  // namespace ai

namespace containers {
std::vector<Finding> docker(const SystemEnv& env, const std::string& home);
std::vector<Finding> orbstack(const SystemEnv& env, const std::string& home);
}  // namespace containers

namespace android {
std::vector<Finding> avds(const SystemEnv& env, const std::string& home);
std::vector<Finding> system_images(const SystemEnv& env, const std::string& home);
}  // namespace android

namespace editors {
std::vector<Finding> vscode(const SystemEnv& env, const std::string& home);
std::vector<Finding> cursor(const SystemEnv& env, const std::string& home);
std::vector<Finding> jetbrains(const SystemEnv& env, const std::string& home);
}  // namespace editors

}  // namespace sorvane::system
