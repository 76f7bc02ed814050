#include "updater.h"

namespace sorvane::app::shell {

void run_updater_command(GtkShell::Impl*, const std::string&, const std::string& command,
                         const nlohmann::json&, ReplyFn reply) {
  reply(CommandReply::error("Command " + command + " not found"));
}

}  // namespace sorvane::app::shell
