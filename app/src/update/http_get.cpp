#include "update/http_get.h"

#include <libsoup/soup.h>

#include <memory>

namespace sorvane::app::update {

namespace {

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

std::string take_message(GError* error, const std::string& fallback) {
  std::string m = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return m;
}

}  // namespace

Result<std::string, std::string> http_get(const std::string& url, const HttpOptions& options) {
  // A private context: the blocking calls must not run the GUI loop's sources.
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  auto done = [ctx](Result<std::string, std::string> r) {
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
    return r;
  };

  Ref<SoupSession> session(soup_session_new());
  soup_session_set_timeout(session.get(), options.timeout_seconds);
  Ref<SoupMessage> msg(soup_message_new("GET", url.c_str()));
  if (!msg) return done(fail("not a valid address: " + url));

  GError* error = nullptr;
  Ref<GInputStream> in(soup_session_send(session.get(), msg.get(), nullptr, &error));
  if (!in) return done(fail(take_message(error, "could not reach " + url)));
  guint status = soup_message_get_status(msg.get());
  if (status < 200 || status >= 300) return done(fail(url + " answered HTTP " + std::to_string(status)));

  goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(msg.get()));
  uint64_t total = length > 0 ? static_cast<uint64_t>(length) : 0;
  if (total > options.max_bytes) return done(fail(url + " is too large"));

  std::string body;
  char buf[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(in.get(), buf, sizeof buf, nullptr, &error);
    if (n < 0) return done(fail(take_message(error, "could not read " + url)));
    if (n == 0) break;
    if (body.size() + static_cast<size_t>(n) > options.max_bytes) return done(fail(url + " is too large"));
    body.append(buf, static_cast<size_t>(n));
    if (options.progress) options.progress(body.size(), total);
  }
  if (!g_input_stream_close(in.get(), nullptr, &error)) g_clear_error(&error);
  return done(std::move(body));
}

}  // namespace sorvane::app::update
