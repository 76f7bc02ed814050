// The command bridge between the pages and the application.
//
// A script injected at document start into the top frames of our own
// scheme defines window.__SORVANE_SHELL__. Calls travel as script messages
// with a reply; the calling window's label is the webview's, never the
// page's word. Replies and events reach the page as function arguments of a
// fixed function body: no payload is ever spliced into script text.

#include <atomic>
#include <memory>

#include "shell_impl.h"
#include "state/strict_json.h"

namespace sorvane::app::shell {

namespace {

// The script's messageHandlers.sorvane and the signal detail in install_bridge repeat this name;
// if the three differ, a page's calls reach no handler.
constexpr const char* kHandlerName = "sorvane";

// Replies come back as one string: "v" + JSON of the value, or "e" + the
// error text. Typed arrays (image bytes) travel as plain number lists.
constexpr const char* kBridgeScript = R"JS((() => {
  if (window.__SORVANE_SHELL__) return;
  const port = window.webkit.messageHandlers.sorvane;
  const callbacks = new Map();
  let nextCallback = 1;
  const encode = (key, value) => (ArrayBuffer.isView(value) ? Array.from(value) : value);
  const shell = Object.freeze({
    invoke(cmd, args) {
      let message;
      try {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }, encode);
      } catch (e) {
        return Promise.reject(String(e));
      }
      return port.postMessage(message).then((reply) => {
        if (typeof reply !== 'string' || reply.length === 0) throw 'malformed reply';
        if (reply[0] === 'v') return JSON.parse(reply.slice(1));
        throw reply.slice(1);
      });
    },
    callback(fn) {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
  });
  Object.defineProperty(window, '__SORVANE_SHELL__', { value: shell });
  Object.defineProperty(window, '__SORVANE_DISPATCH__', {
    value: (id, text) => {
      const fn = callbacks.get(id);
      if (fn) fn(JSON.parse(text));
    },
  });
})();)JS";

// The page at `view` is one of ours.
context::Origin origin_of(WebKitWebView* view) {
  // A null view, or one that has no URI yet, counts as remote.
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  // The closing slash keeps an address whose host only begins with ours from matching.
  std::string prefix = std::string(kPageOrigin) + "/";
  return uri && std::string_view(uri).substr(0, prefix.size()) == prefix ? context::Origin::local
                                                                          : context::Origin::remote;
}

// One pending reply to a page. It answers once, on the GUI thread, however
// many times and from whichever thread the application calls it.
struct PendingReply {
  GtkShell::Impl* impl;
  // on_message takes a reference to the reply and to the context, and the destructor drops both,
  // so an answer can be given long after the signal handler has returned.
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::atomic<bool> answered{false};

  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
};

// Copies of the returned function share one PendingReply, which lives until the last copy is gone.
// A send waiting in the queue holds it too.
ReplyFn make_reply(std::shared_ptr<PendingReply> pending) {
  return [pending](CommandReply r) {
    // exchange sets the flag and reads its old value in one step: of two threads answering
    // together, one sees false and sends, the other sees true and leaves.
    if (pending->answered.exchange(true)) return;
    auto send = [pending, r = std::move(r)] {
      // A successful {"n":1} travels as v{"n":1}, and the error "not found" as "enot found". The
      // prefix means that even an empty text gives a non-empty reply, which the page would
      // otherwise reject as malformed.
      std::string text = (r.ok ? "v" : "e") + r.text;
      JSCValue* value = jsc_value_new_string(pending->js, text.c_str());
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
    };
    // The script value must be made and returned on the GUI thread, so an answer from a worker
    // goes through the queue.
    if (pending->impl->on_gui_thread()) {
      send();
    } else {
      pending->impl->post(std::move(send));
    }
  };
}

// Finds the calling window, parses the message, asks check_command, then hands the reply function
// to the side that runs the command. Each path returns TRUE, which tells WebKit that the reply is
// dealt with here, now or later.
gboolean on_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const std::string* label = nullptr;
  WebKitWebView* view = nullptr;
  // create_window gives each window its own content manager, so the manager that raised the signal
  // identifies the caller without reading anything from the message.
  for (auto& [l, w] : impl->windows)
    if (w.content == content) {
      label = &w.label;
      view = w.view;
    }
  auto pending = std::make_shared<PendingReply>();
  pending->impl = impl;
  pending->reply = webkit_script_message_reply_ref(reply);
  // jsc_value_get_context only lends the context, hence the added reference.
  pending->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  ReplyFn answer = make_reply(pending);
  if (!label) {
    answer(CommandReply::error("this page has no window"));
    return TRUE;
  }

  std::string cmd;
  nlohmann::json args;
  {
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    // A message that is not a string becomes a JSON null here and fails the object test below.
    nlohmann::json message = text ? state::parse_json(text) : nlohmann::json();
    g_free(text);
    // The order matters: indexing an array or a number by "cmd" would throw, so the object test
    // comes first.
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      answer(CommandReply::error("malformed command message"));
      return TRUE;
    }
    cmd = message["cmd"].get<std::string>();
    // Missing args become an empty object. value() throws on anything but an object, which the
    // test above has ruled out.
    args = message.value("args", nlohmann::json::object());
  }

  auto outcome = context::check_command(impl->ctx.permissions, cmd, *label, *label, origin_of(view));
  switch (outcome.kind) {
    case context::CheckOutcome::Kind::refused:
      answer(CommandReply::error(outcome.refusal));
      break;
    case context::CheckOutcome::Kind::application:
      // The origin is tested before the handler, so a remote page gets the same refusal whether or
      // not a handler is set.
      if (origin_of(view) != context::Origin::local) {
        answer(CommandReply::error("Command " + cmd + " not allowed from this page"));
      } else if (impl->command_handler) {
        // The handler owns the reply function from here and may call it later, from another
        // thread.
        impl->command_handler(CommandCall{*label, cmd, std::move(args)}, std::move(answer));
      } else {
        answer(CommandReply::error("Command " + cmd + " not found"));
      }
      break;
    case context::CheckOutcome::Kind::allowed:
      impl->run_module_command(*label, cmd, args, outcome.grants, std::move(answer));
      break;
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Until the commit the old document is still in place and its listeners still count. Afterwards
  // they must go: callback ids start at 1 again in each document, so an old listener's id could
  // call an unrelated function in the new page.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* impl = static_cast<GtkShell::Impl*>(data);
  // A new document has none of the old one's callbacks.
  for (auto& [label, w] : impl->windows)
    if (w.view == view) impl->listeners.erase(label);
}

// TRUE means the decision was made here, FALSE leaves it to WebKit's default. New windows are
// dropped, and a navigation goes on only if its address starts with the page origin and a slash.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    std::string prefix = std::string(kPageOrigin) + "/";
    if (!uri || std::string_view(uri).substr(0, prefix.size()) != prefix) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Returning null tells WebKit that no view is made for a script's request to open a window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

// Has to run before the window's first load, or that document would start without the bridge
// object.
void GtkShell::Impl::install_bridge(ShellWindow& w) {
  std::string allow = std::string(kPageOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(w.content, script);
  webkit_user_script_unref(script);
  // The null world name means the page's own script world, the one the bridge script runs in.
  webkit_user_content_manager_register_script_message_handler_with_reply(w.content, kHandlerName, nullptr);
  g_signal_connect(w.content, "script-message-with-reply-received::sorvane", G_CALLBACK(on_message), this);
}

// The id picks the function that the page stored with callback(); an id it does not know is
// ignored there. The text is parsed by the page, so it must be valid JSON.
void GtkShell::Impl::call_page_callback(WebKitWebView* view, int64_t handler, const std::string& message_json) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_int64(handler));
  g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(message_json.c_str()));
  webkit_web_view_call_async_javascript_function(view, "window.__SORVANE_DISPATCH__(id, text);", -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

// A null target reaches the listeners of every window, otherwise only those under that label.
// Labels without a live window are skipped.
void GtkShell::Impl::dispatch_event(const std::string* target, const std::string& event,
                                    const std::string& payload) {
  std::string name = nlohmann::json(event).dump();
  for (auto& [label, by_event] : listeners) {
    if (target && label != *target) continue;
    auto it = by_event.find(event);
    auto* w = find(label);
    if (it == by_event.end() || !w) continue;
    // A copy: a handler may unlisten while we walk.
    std::vector<Listener> current = it->second;
    for (const auto& l : current) {
      // Event "saved" with listener id 4 and no payload gives
      // {"event":"saved","id":4,"payload":null}. The payload is inserted as it stands, so callers
      // must pass JSON; the name was quoted and escaped by dump().
      std::string message = "{\"event\":" + name + ",\"id\":" + std::to_string(l.id) +
                            ",\"payload\":" + (payload.empty() ? "null" : payload) + "}";
      call_page_callback(w->view, l.handler, message);
    }
  }
}

// Wired in by create_window through install_bridge's window.
void connect_view_guards(WebKitWebView* view, GtkShell::Impl* impl) {
  // The handlers keep impl as a bare pointer, so it must outlive the view.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), impl);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), impl);
  g_signal_connect(view, "create", G_CALLBACK(on_create), impl);
}

}  // namespace sorvane::app::shell
