#include "updater.h"

#include <memory>
#include <thread>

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

}  // namespace

void run_updater_command(GtkShell::Impl* impl, const std::string& label, const std::string& command,
                         const nlohmann::json& args, ReplyFn reply) {
  update::Updater& updater = updater_for(impl);
  // The network and the disk stay off the GUI thread; the reply may come from any thread.
  if (command == "plugin:updater|check") {
    std::thread([&updater, reply = std::move(reply)] {
      auto offer = updater.check();
      if (!offer) return reply(CommandReply::error(offer.error()));
      if (!*offer) return reply(CommandReply::empty());
      reply(CommandReply::value(update::to_json(**offer, updater.config().current).dump()));
    }).detach();
    return;
  }
  auto rid = args.find("rid");
  if (rid == args.end() || !rid->is_number_integer())
    return reply(CommandReply::error("download_and_install: expected rid"));
  std::optional<int64_t> channel;
  if (auto on = args.find("onEvent"); on != args.end() && on->is_number_integer()) channel = on->get<int64_t>();
  std::thread([impl, label, channel, &updater, id = rid->get<int64_t>(), reply = std::move(reply)] {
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
    if (!done) return reply(CommandReply::error(done.error()));
    if (channel) send_event(impl, label, *channel, {{"event", "Finished"}});
    reply(CommandReply::empty());
  }).detach();
}

}  // namespace sorvane::app::shell
