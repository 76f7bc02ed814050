#pragma once
// Who the desktop application is: product, version, identifier and the
// build target's operating system and processor words. Fixed when the
// program is built; the crash log, the data folder and the context read them
// from here.

#include <string_view>

namespace sorvane::app::context {

inline constexpr std::string_view kProductName = "sorvane";
inline constexpr std::string_view kAppVersion = "0.1.6";
inline constexpr int kAppVersionMajor = 0, kAppVersionMinor = 1, kAppVersionPatch = 6;
inline constexpr std::string_view kAppIdentifier = "dev.sorvane.app";

inline constexpr std::string_view kTargetOs = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kTargetArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kTargetArch = "aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kTargetArch = "x86";
#else
inline constexpr std::string_view kTargetArch = "unknown";
#endif

}  // namespace sorvane::app::context

namespace sorvane::app::context {

// Vendor settings, from the build's CMake cache.
inline constexpr std::string_view kUpdateEndpoint = SORVANE_UPDATE_ENDPOINT;
inline constexpr std::string_view kUpdatePubkey = SORVANE_UPDATE_PUBKEY;
inline constexpr std::string_view kAuthors = SORVANE_APP_AUTHORS;
inline constexpr std::string_view kFeedbackAddress = SORVANE_FEEDBACK_ADDRESS;

}  // namespace sorvane::app::context
