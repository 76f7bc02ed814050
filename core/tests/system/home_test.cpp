#include <unistd.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "sorvane/system/ai.h"
#include "sorvane/system/android.h"
#include "sorvane/system/containers.h"
#include "sorvane/system/editors.h"
#include "sorvane/system/ollama.h"

namespace sorvane::system {
namespace {

using sorvane::testing::TempDir;

// Runs the test body inside `dir` and goes back afterwards.
class InFolder {
 public:
  explicit InFolder(const std::string& dir) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) back_ = buf;
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~InFolder() {
    if (!back_.empty()) {
      EXPECT_EQ(::chdir(back_.c_str()), 0);
    }
  }

 private:
  std::string back_;
};

TEST(UnknownHome, NoDetectorLooksInTheWorkingFolder) {
  // Every folder a detector would look for below the home, laid out in the
  // working folder instead: an empty home must not be joined into them.
  TempDir cwd;
  for (const char* rel : {".cache/huggingface/hub/models--a--b/blobs/x", ".lmstudio/models/pub/model/w.gguf",
                          ".cache/torch/hub/x", ".cache/whisper/base.pt", ".ollama/models/blobs/sha256-x",
                          ".config/Code/Cache/x", ".cache/JetBrains/IdeaIC/x",
                          "Android/Sdk/system-images/android-34/default/x86_64/x", ".android/avd/pixel.avd/x",
                          ".orbstack/data/x"})
    cwd.write_sized(rel, 5000);
  InFolder in(cwd.path());

  using Detector = std::vector<Finding> (*)(const SystemEnv&, const std::string&);
  const std::pair<const char*, Detector> detectors[] = {
      {"huggingface", ai::huggingface},       {"lmstudio", ai::lmstudio},
      {"torch", ai::torch},                   {"whisper", ai::whisper},
      {"ollama", ai::ollama},                 {"vscode", editors::vscode},
      {"jetbrains", editors::jetbrains},      {"system_images", android::system_images},
      {"avds", android::avds},                {"orbstack", containers::orbstack},
  };
  const SystemEnv env = SystemEnv::from_vars({});
  for (const auto& [name, detect] : detectors) EXPECT_TRUE(detect(env, "").empty()) << name;
}

}  // namespace
}  // namespace sorvane::system
