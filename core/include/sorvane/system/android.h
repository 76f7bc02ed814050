#pragma once
// The Android SDK's system images and the emulator's virtual devices. No
// program runs during a scan: the SDK's own tools are only looked up so that
// a finding can propose their uninstall or delete command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorvane/model.h"
#include "sorvane/system/framework.h"

namespace sorvane::system::android {

// ANDROID_HOME, ANDROID_SDK_ROOT, ~/Library/Android/sdk, ~/Android/Sdk: the
// first real folder.
std::optional<std::string> sdk_dir(const SystemEnv& env, const std::string& home);
// <sdk>/cmdline-tools/latest/bin/<tool>, else <sdk>/tools/bin/<tool>, when a
// regular file.
std::optional<std::string> sdk_tool(const std::optional<std::string>& sdk, std::string_view tool);

std::vector<Finding> system_images(const SystemEnv& env, const std::string& home);
std::vector<Finding> avds(const SystemEnv& env, const std::string& home);

}  // namespace sorvane::system::android
