/*
 * Lists Android emulator system images and virtual devices, and attaches the SDK's own removal
 * command where it can be used. Both listers find the SDK through sdk_dir and the tool through
 * sdk_tool; without the tool an item is still listed, only without a command. Names are shown in a
 * form made valid for display, but the raw folder names decide whether a command may be built,
 * since an altered name would point to something else.
 */
#include "sorvane/system/android.h"

#include <sys/stat.h>

#include "base/paths.h"
#include "base/utf8.h"
#include "home.h"

namespace sorvane::system::android {
namespace {

// stat follows links, so a link to a regular file counts and a dangling one does not.
bool regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// sdkmanager splits a package path at ";", and a name that is not UTF-8 only
// reaches it with replacement characters: either way it would name another
// package.
bool package_part(std::string_view raw) {
  return !raw.empty() && raw.find(';') == std::string_view::npos && is_valid_utf8(raw);
}

}  // namespace

std::optional<std::string> sdk_dir(const SystemEnv& env, const std::string& home) {
  // Environment variables come first, then the usual macOS folder, then the usual Linux one.
  return first_dir({env.var_path("ANDROID_HOME"), env.var_path("ANDROID_SDK_ROOT"),
                    in_home(home, "Library/Android/sdk"), in_home(home, "Android/Sdk")});
}

// Accepts a missing SDK so that callers can pass on the result of sdk_dir unchecked. The current
// command-line tools are tried before the older tools folder.
std::optional<std::string> sdk_tool(const std::optional<std::string>& sdk, std::string_view tool) {
  if (!sdk) return std::nullopt;
  for (const char* dir : {"cmdline-tools/latest/bin", "tools/bin"}) {
    const std::string path = join_path(join_path(*sdk, dir), tool);
    if (regular_file(path)) return lossy_utf8(path);
  }
  return std::nullopt;
}

std::vector<Finding> system_images(const SystemEnv& env, const std::string& home) {
  const auto sdk = sdk_dir(env, home);
  if (!sdk) return {};
  const auto images = real_dir(join_path(*sdk, "system-images"));
  if (!images) return {};
  const auto sdkmanager = sdk_tool(sdk, "sdkmanager");

  std::vector<Item> items;
  // The three folder levels make up the package name: system-images/android-34/google_apis/x86_64
  // becomes "system-images;android-34;google_apis;x86_64".
  for (const auto& api : subdirs(*images)) {
    for (const auto& tag : subdirs(api)) {
      for (const auto& abi : subdirs(tag)) {
        const std::string a = lossy_utf8(file_name(api));
        const std::string t = lossy_utf8(file_name(tag));
        const std::string b = lossy_utf8(file_name(abi));
        const std::string package = "system-images;" + a + ";" + t + ";" + b;
        Item item("android-system-image", abi, a + "/" + t + "/" + b, "re-downloaded with the SDK Manager",
                  Tier::RegenerableExpensive, Category::Android);
        item.detail("package", package);
        // Tests the raw names, because a, t and b have already had their invalid bytes replaced
        // and would pass the UTF-8 test.
        if (sdkmanager && package_part(file_name(api)) && package_part(file_name(tag)) &&
            package_part(file_name(abi))) {
          item.with_command({*sdkmanager, "--uninstall", package});
        }
        items.push_back(std::move(item));
      }
    }
  }
  return finish(std::move(items));
}

std::vector<Finding> avds(const SystemEnv& env, const std::string& home) {
  // ANDROID_AVD_HOME names the device folder itself, ANDROID_USER_HOME its parent, hence the added
  // "avd".
  const auto root = first_dir({env.var_path("ANDROID_AVD_HOME"), join_opt(env.var_path("ANDROID_USER_HOME"), "avd"),
                               in_home(home, ".android/avd")});
  if (!root) return {};
  // The SDK is needed only for the tool, so devices are listed even when no SDK is found.
  const auto avdmanager = sdk_tool(sdk_dir(env, home), "avdmanager");

  std::vector<Item> items;
  for (const auto& dir : subdirs(*root)) {
    const std::string folder = lossy_utf8(file_name(dir));
    if (!folder.ends_with(".avd")) continue;
    // Cuts the four characters of ".avd": "Pixel.avd" gives "Pixel", and a folder called just
    // ".avd" gives an empty name.
    const std::string name = folder.substr(0, folder.size() - 4);
    Item item("android-avd", dir, name, "emulator disk and snapshots; recreate it in Android Studio",
              Tier::RegenerableExpensive, Category::Android);
    item.detail("avd", name);
    // An empty name, one that begins with "-" or one that is not UTF-8 would
    // not reach avdmanager as this device's name; such a device is moved to
    // the Trash like one without the tool.
    if (avdmanager && !name.empty() && name.front() != '-' && is_valid_utf8(file_name(dir))) {
      item.with_command({*avdmanager, "delete", "avd", "-n", name});
    } else {
      // The path must match the name on disk, so the raw name is used. "Pixel.avd" has its
      // "Pixel.ini" beside it, which would be left behind if only the folder were moved.
      const std::string raw_folder(file_name(dir));
      const std::string ini = join_path(*root, raw_folder.substr(0, raw_folder.size() - 4) + ".ini");
      if (regular_file(ini)) item.extra_paths.push_back(ini);
    }
    items.push_back(std::move(item));
  }
  return finish(std::move(items));
}

}  // namespace sorvane::system::android
