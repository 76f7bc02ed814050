/*
 * Checks how the Android SDK and its tools are located, and how system images and emulators turn
 * into findings with a cleanup. The cleanup is the point of most cases: with a command-line tool
 * present it is that tool's command, otherwise the folders go to the Trash. The tests therefore
 * run a detector, add a tool to the SDK folder and run it again. Names that a tool would misread
 * must take the Trash route even when the tool is there.
 */
#include "sorvane/system/android.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::system::android {
namespace {

using sorvane::testing::TempDir;

SystemEnv env_with(EnvMap vars) { return SystemEnv::from_vars(std::move(vars)); }

TEST(SdkDir, FirstRealFolderOfTheCandidates) {
  TempDir t;
  t.mkdir("home/Library/Android/sdk");
  t.mkdir("home/Android/Sdk");
  t.mkdir("sdk-a");
  t.mkdir("sdk-b");
  t.symlink(t / "sdk-a", "sdk-link");
  const std::string home = t / "home";
  // The order is ANDROID_HOME, ANDROID_SDK_ROOT, then the two usual places below home. A relative,
  // empty, missing or linked folder is passed over and the next candidate tried.
  struct Case {
    EnvMap vars;
    std::string want;
  } cases[] = {
      {{}, t / "home/Library/Android/sdk"},
      {{{"ANDROID_HOME", t / "sdk-a"}, {"ANDROID_SDK_ROOT", t / "sdk-b"}}, t / "sdk-a"},
      {{{"ANDROID_HOME", "sdk-a"}, {"ANDROID_SDK_ROOT", t / "sdk-b"}}, t / "sdk-b"},
      {{{"ANDROID_HOME", t / "sdk-link"}}, t / "home/Library/Android/sdk"},
      {{{"ANDROID_HOME", ""}, {"ANDROID_SDK_ROOT", t / "missing"}}, t / "home/Library/Android/sdk"},
  };
  // No case expects an empty string, so a lookup that finds nothing shows up as a mismatch.
  for (const auto& c : cases) EXPECT_EQ(sdk_dir(env_with(c.vars), home).value_or(""), c.want);

  TempDir only;
  only.mkdir("home/Android/Sdk");
  EXPECT_EQ(sdk_dir(env_with({}), only / "home"), only / "home/Android/Sdk");
  // With no candidate on disk the result is empty, not a path that does not exist.
  EXPECT_EQ(sdk_dir(env_with({}), only / "nohome"), std::nullopt);
}

TEST(SdkTool, PrefersCmdlineToolsLatest) {
  TempDir t;
  // An absent SDK is accepted and gives no tool, so the result of sdk_dir can be passed straight
  // on.
  EXPECT_EQ(sdk_tool(std::nullopt, "sdkmanager"), std::nullopt);
  EXPECT_EQ(sdk_tool(t.path(), "sdkmanager"), std::nullopt);
  // The older place serves as a fallback until the script written below appears in the preferred
  // one.
  t.script("tools/bin/sdkmanager", "exit 0");
  EXPECT_EQ(sdk_tool(t.path(), "sdkmanager"), t / "tools/bin/sdkmanager");
  t.script("cmdline-tools/latest/bin/sdkmanager", "exit 0");
  EXPECT_EQ(sdk_tool(t.path(), "sdkmanager"), t / "cmdline-tools/latest/bin/sdkmanager");
  t.mkdir("cmdline-tools/latest/bin/avdmanager");  // a folder is not the tool
  EXPECT_EQ(sdk_tool(t.path(), "avdmanager"), std::nullopt);
}

TEST(SystemImages, OneFindingPerImageWithTheSdkManagerCommand) {
  TempDir t;
  const std::string sdk = "home/Android/Sdk/";
  t.write_sized(sdk + "system-images/android-34/google_apis/x86_64/system.img", 9000);
  // An image is a folder three levels below system-images. This file at the third level is none,
  // nor is android-33/default, which has nothing below it.
  t.write_sized(sdk + "system-images/android-34/google_apis/readme", 9000);
  t.write_sized(sdk + "system-images/android-34/odd;tag/x86_64/system.img", 9000);
  t.mkdir(sdk + "system-images/android-33/default");
  // Looks at the disk afresh on each call, so tools added between calls are noticed.
  const auto run = [&] { return system_images(env_with({}), t / "home"); };

  auto findings = run();
  ASSERT_EQ(findings.size(), 2u);
  const std::string image = t / (sdk + "system-images/android-34/google_apis/x86_64");
  // Refers into findings, so it must not be used once findings is assigned again below.
  const Finding& f = findings[0];
  EXPECT_EQ(f.id, "android-system-image:" + image);
  EXPECT_EQ(f.details["name"], "android-34/google_apis/x86_64");
  EXPECT_EQ(f.details["package"], "system-images;android-34;google_apis;x86_64");
  EXPECT_EQ(f.details["redownload_bytes"], f.size_bytes);
  EXPECT_EQ(f.reason, "re-downloaded with the SDK Manager");
  EXPECT_EQ(f.category, Category::Android);
  EXPECT_EQ(f.cleanup, Cleanup::trash({image}));  // no SDK Manager yet

  const std::string old_tool = t.script(sdk + "tools/bin/sdkmanager", "exit 0");
  findings = run();
  EXPECT_EQ(findings[0].cleanup,
            Cleanup::run({old_tool, "--uninstall", "system-images;android-34;google_apis;x86_64"}));

  const std::string tool = t.script(sdk + "cmdline-tools/latest/bin/sdkmanager", "exit 0");
  findings = run();
  EXPECT_EQ(findings[0].cleanup, Cleanup::run({tool, "--uninstall", "system-images;android-34;google_apis;x86_64"}));
  // A ";" in a folder name would make sdkmanager read another package path.
  EXPECT_EQ(findings[1].details["package"], "system-images;android-34;odd;tag;x86_64");
  // The tool is in place by now, so the Trash is chosen because of the name alone.
  EXPECT_EQ(findings[1].cleanup, Cleanup::trash({t / (sdk + "system-images/android-34/odd;tag/x86_64")}));
}

TEST(Avds, DeleteCommandOrTrashWithTheIniFile) {
  TempDir t;
  t.write_sized("home/.android/avd/Pixel_7.avd/userdata.img", 9000);
  t.write("home/.android/avd/Pixel_7.ini", "path=...");
  // The suffix is matched with its case, so this folder is skipped, as is notes, which has no
  // suffix.
  t.write_sized("home/.android/avd/Pixel_7.AVD/userdata.img", 9000);
  t.write_sized("home/.android/avd/notes/x", 9000);
  t.write_sized("home/.android/avd/.avd/userdata.img", 9000);
  t.write_sized("home/.android/avd/-rf.avd/userdata.img", 9000);
  const std::string root = t / "home/.android/avd";
  const auto run = [&] { return avds(env_with({}), t / "home"); };

  auto findings = run();
  ASSERT_EQ(findings.size(), 3u);
  // Sorted by the bytes of the folder names: '-' is 0x2d, '.' is 0x2e and 'P' is 0x50.
  EXPECT_EQ(findings[0].details["avd"], "-rf");
  EXPECT_EQ(findings[1].details["avd"], "");
  // Another reference into findings, valid only until the second run replaces them.
  const Finding& pixel = findings[2];
  EXPECT_EQ(pixel.id, "android-avd:" + root + "/Pixel_7.avd");
  EXPECT_EQ(pixel.details["name"], "Pixel_7");
  EXPECT_EQ(pixel.reason, "emulator disk and snapshots; recreate it in Android Studio");
  // The .ini file beside the folder goes with it. The other two emulators have none, so their
  // Trash lists hold the folder alone.
  EXPECT_EQ(pixel.cleanup, Cleanup::trash({root + "/Pixel_7.avd", root + "/Pixel_7.ini"}));

  const std::string tool = t.script("home/Android/Sdk/cmdline-tools/latest/bin/avdmanager", "exit 0");
  findings = run();
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[2].cleanup, Cleanup::run({tool, "delete", "avd", "-n", "Pixel_7"}));
  // Names that would not reach avdmanager as a name fall back to the Trash.
  EXPECT_EQ(findings[0].cleanup, Cleanup::trash({root + "/-rf.avd"}));
  EXPECT_EQ(findings[1].cleanup, Cleanup::trash({root + "/.avd"}));
}

TEST(Avds, RootFromTheEnvironment) {
  TempDir t;
  t.write_sized("home/.android/avd/a.avd/x", 9000);
  t.write_sized("user/avd/b.avd/x", 9000);
  t.write_sized("avdhome/c.avd/x", 9000);
  // Each root holds one emulator with its own letter, so the name returned tells which root was
  // read.
  auto first = [&](EnvMap vars) {
    const auto f = avds(env_with(std::move(vars)), t / "home");
    return f.empty() ? std::string() : f[0].details.value("avd", "");
  };
  EXPECT_EQ(first({}), "a");
  EXPECT_EQ(first({{"ANDROID_USER_HOME", t / "user"}}), "b");
  // ANDROID_AVD_HOME names the folder itself and wins; ANDROID_USER_HOME names its parent, to
  // which "avd" is added.
  EXPECT_EQ(first({{"ANDROID_AVD_HOME", t / "avdhome"}, {"ANDROID_USER_HOME", t / "user"}}), "c");
  // A relative path is ignored, and the search falls back to the home folder.
  EXPECT_EQ(first({{"ANDROID_AVD_HOME", "avdhome"}}), "a");
}

}  // namespace
}  // namespace sorvane::system::android
