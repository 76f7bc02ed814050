#pragma once
// The feedback mail link: a "mailto:" link to the vendor with a subject
// naming the application's version and a body of three empty lines and a
// signature (application version · CLI version · operating system ·
// architecture), handed to the desktop's URL opener. Nothing is sent by the
// application itself, and nothing is reported when no mail program opens.

#include <optional>
#include <string>
#include <string_view>

#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::background {

inline constexpr std::string_view kOsReleasePath = "/etc/os-release";

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX" (upper case).
std::string percent_encode(std::string_view text);

// PRETTY_NAME of the os-release file at `path`, double quotes at its ends
// removed; "linux" when the file cannot be read, is not UTF-8 or has no
// such line.
std::string os_pretty_name(const std::string& path);

// "mailto:{address}?subject={..}&body={..}"; `cli_version` none: "not found".
std::string feedback_mail_link(std::string_view address, std::string_view app_version,
                               const std::optional<std::string>& cli_version, std::string_view os_name,
                               std::string_view arch);

// Builds the link for this build (address, version, architecture) and opens
// it; the opener's result is dropped. `cli_version`: the version of the
// located command-line program, copied by the caller under its lock.
void open_feedback_mail(Shell& shell, const std::optional<std::string>& cli_version,
                        const std::string& os_release_path = std::string(kOsReleasePath));

// The same with the version of the program `state` has located, copied
// under its lock.
void open_feedback_mail(Shell& shell, state::AppState& state);

}  // namespace sorvane::app::background
