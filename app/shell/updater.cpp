#include "updater.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "threads/panic.h"
#include "threads/spawn.h"
#include "update/updater.h"

namespace sorvane::app::shell {

namespace {

// One updater for the process: the handles of offered updates must outlive
// the call that made them.
update::Updater& updater_for(GtkShell::Impl* impl) {
  static std::once_flag once;
  static std::unique_ptr<update::Updater> instance;
  std::call_once(once, [impl] { instance = std::make_unique<update::Updater>(update::config_from_context(impl->ctx)); });
  return *instance;
}

// Sends one download event to the page's channel, on the GUI thread.
void send_event(GtkShell::Impl* impl, const std::string& label, int64_t channel, nlohmann::json event) {
  impl->post([impl, label, channel, text = event.dump()] {
    if (auto* w = impl->find(label)) impl->call_page_callback(w->view, channel, text);
  });
}

// Runs `work` on a thread of its own and answers the page with its result.
// The network and the disk stay off the GUI thread, and nothing that goes
// wrong there ends the application: it becomes the command's error reply.
void answer_off_gui(const std::string& name, std::function<CommandReply()> work, ReplyFn reply) {
  const bool started = threads::spawn_detached(
      [work, reply] {
        std::optional<CommandReply> answer;
        if (auto failure = threads::run_guarded([&] { answer = work(); })) answer = CommandReply::error(*failure);
        reply(std::move(*answer));
      },
      name);
  if (!started) reply(CommandReply::error("could not start the updater"));
}

}  // namespace

void run_updater_command(GtkShell::Impl* impl, const std::string& label, const std::string& command,
                         const nlohmann::json& args, ReplyFn reply) {
  update::Updater& updater = updater_for(impl);
  if (command == "plugin:updater|check") {
    answer_off_gui(
        "sorvane-update",
        [&updater] {
          auto offer = updater.check();
          if (!offer) return CommandReply::error(offer.error());
          if (!*offer) return CommandReply::empty();
          return CommandReply::value(update::to_json(**offer, updater.config().current).dump());
        },
        std::move(reply));
    return;
  }
  auto rid = args.find("rid");
  if (rid == args.end() || !rid->is_number_integer())
    return reply(CommandReply::error("download_and_install: expected rid"));
  std::optional<int64_t> channel;
  if (auto on = args.find("onEvent"); on != args.end() && on->is_number_integer()) channel = on->get<int64_t>();
  answer_off_gui(
      "sorvane-update",
      [impl, label, channel, &updater, id = rid->get<int64_t>()] {
        bool started = false;
        auto progress = [&](uint64_t received, uint64_t total) {
          if (!channel) return;
          if (!started) {
            started = true;
            send_event(impl, label, *channel,
                       {{"event", "Started"}, {"data", {{"contentLength", total ? nlohmann::json(total) : nullptr}}}});
          }
          send_event(impl, label, *channel, {{"event", "Progress"}, {"data", {{"received", received}}}});
        };
        auto done = updater.download_and_install(id, progress);
        if (!done) return CommandReply::error(done.error());
        if (channel) send_event(impl, label, *channel, {{"event", "Finished"}});
        return CommandReply::empty();
      },
      std::move(reply));
}

}  // namespace sorvane::app::shell
