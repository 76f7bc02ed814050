/*
 * Holds the table of all system detectors and builds the list that run() works through. Detector
 * functions come in two shapes, one taking the home directory and one taking the whole scan
 * context, and both are brought to the one DetectorFn type. All detectors in a list share one
 * environment.
 */
#include "sorvane/system/table.h"

#include "sorvane/system/detectors_list.h"
#include "sorvane/system/packages.h"
#include "sorvane/system/run.h"

namespace sorvane::system {

namespace {

using HomeFn = std::vector<Finding> (*)(const SystemEnv&, const std::string&);
using CtxFn = std::vector<Finding> (*)(const SystemEnv&, const ScanContext&);

// Adapts a function that needs only the home directory by taking it from the context at scan time,
// so one list can serve scans of different homes.
DetectorFn by_home(HomeFn fn) {
  return [fn](const SystemEnv& env, const ScanContext& ctx) { return fn(env, ctx.home); };
}

struct Entry {
  const char* id;
  Category category;
  DetectorFn fn;
};

}  // namespace

// A new detector needs a row here to be run. The order of rows is the order of the timings and
// decides ties between findings of equal size and id. The environment is a parameter, so a caller
// can supply one that does not come from the process.
DetectorList detectors_with(std::shared_ptr<const SystemEnv> env) {
  const Entry table[] = {
      {"ollama", Category::AiModels, by_home(ai::ollama)},
      {"huggingface", Category::AiModels, by_home(ai::huggingface)},
      {"lmstudio", Category::AiModels, by_home(ai::lmstudio)},
      {"torch", Category::AiModels, by_home(ai::torch)},
      {"whisper", Category::AiModels, by_home(ai::whisper)},
      {"docker", Category::Containers, by_home(containers::docker)},
      {"orbstack", Category::Containers, by_home(containers::orbstack)},
      {"npm", Category::PackageCaches, CtxFn(packages::npm)},
      {"pnpm", Category::PackageCaches, CtxFn(packages::pnpm)},
      {"yarn", Category::PackageCaches, CtxFn(packages::yarn)},
      {"bun", Category::PackageCaches, CtxFn(packages::bun)},
      {"pip", Category::PackageCaches, CtxFn(packages::pip)},
      {"uv", Category::PackageCaches, CtxFn(packages::uv)},
      {"conda", Category::PackageCaches, CtxFn(packages::conda)},
      {"cargo", Category::PackageCaches, CtxFn(packages::cargo)},
      {"go", Category::PackageCaches, CtxFn(packages::go)},
      {"gradle", Category::PackageCaches, CtxFn(packages::gradle)},
      {"maven", Category::PackageCaches, CtxFn(packages::maven)},
      {"homebrew", Category::PackageCaches, CtxFn(packages::homebrew)},
      {"cocoapods", Category::PackageCaches, CtxFn(packages::cocoapods)},
      {"android-avd", Category::Android, by_home(android::avds)},
      {"android-system-images", Category::Android, by_home(android::system_images)},
      {"vscode", Category::Editors, by_home(editors::vscode)},
      {"cursor", Category::Editors, by_home(editors::cursor)},
      {"jetbrains", Category::Editors, by_home(editors::jetbrains)},
  };
  DetectorList list;
  // Passing env copies the shared pointer, so the environment lives as long as the last detector
  // that uses it.
  for (const auto& e : table) list.push_back(std::make_unique<SystemDetector>(e.id, e.category, env, e.fn));
  return list;
}

// The process environment is taken once here and then shared, so all detectors of the list work
// from the same values.
DetectorList detectors() {
  return detectors_with(std::make_shared<const SystemEnv>(SystemEnv::from_process()));
}

}  // namespace sorvane::system
