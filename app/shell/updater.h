#pragma once
// Signed self-update, driven by the pages: "check" asks the update feed
// whether a newer version exists; "download_and_install" fetches it,
// verifies its minisign signature against the context's public key before
// writing anything, and installs it by renaming over the running program.
// A failure at any step changes nothing on disk.

#include <string>

#include "shell_impl.h"

namespace sorvane::app::shell {

void run_updater_command(GtkShell::Impl* impl, const std::string& label, const std::string& command,
                         const nlohmann::json& args, ReplyFn reply);

}  // namespace sorvane::app::shell
