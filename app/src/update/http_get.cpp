#include "update/http_get.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/ascii.h"
#include "base/process/deadline.h"

namespace sorvane::app::update {

namespace {

// Enough for a release page's hop to its file store; a loop ends here.
constexpr int kMaxRedirects = 5;

// libsoup's own parsing flags, as a GUriFlags value (the macro is an int in C++).
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct UriUnref {
  void operator()(GUri* p) const { g_uri_unref(p); }
};
using UriRef = std::unique_ptr<GUri, UriUnref>;

std::string take_message(GError* error, const std::string& fallback) {
  std::string m = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return m;
}

// While it lives, a context of its own is this thread's default, so the
// blocking calls never run the GUI loop's sources. It must outlive every
// libsoup object of the fetch: dropping a stream whose body was not read to
// the end completes its message right then, and libsoup aborts the process
// when the thread's default context is no longer the one it sent on.
class PrivateContext {
 public:
  PrivateContext() : ctx_(g_main_context_new()) { g_main_context_push_thread_default(ctx_); }
  ~PrivateContext() {
    g_main_context_pop_thread_default(ctx_);
    g_main_context_unref(ctx_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

 private:
  GMainContext* ctx_;
};

// Cancels the fetch when its time is up. The blocking calls wait on the
// socket, and a server that sends a byte now and then never lets them time
// out, so only a cancel from another thread ends them.
class Watchdog {
 public:
  Watchdog(GCancellable* cancel, std::chrono::milliseconds limit)
      : until_(process::deadline_after(limit)), thread_([this, cancel] { watch(cancel); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      finished_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool expired() {
    std::lock_guard lock(mu_);
    return expired_;
  }

 private:
  void watch(GCancellable* cancel) {
    {
      std::unique_lock lock(mu_);
      if (cv_.wait_until(lock, until_, [this] { return finished_; })) return;
      expired_ = true;
    }
    g_cancellable_cancel(cancel);
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool finished_ = false;
  bool expired_ = false;
  process::Clock::time_point until_;
  std::thread thread_;  // last: it uses everything above
};

bool is_loopback_address(const char* host) {
  if (!host) return false;
  const Ref<GInetAddress> address(g_inet_address_new_from_string(host));
  return address && g_inet_address_get_is_loopback(address.get());
}

// Plain http would let anyone on the way swap the feed's offer. The test
// seam opens it for a literal loopback address only, never for a name.
Result<UriRef, std::string> https_address(const std::string& url, bool loopback_http) {
  UriRef uri(g_uri_parse(url.c_str(), kUriFlags, nullptr));
  if (!uri) return fail("not a valid address: " + url);
  const char* scheme = g_uri_get_scheme(uri.get());
  const std::string_view s = scheme ? scheme : "";
  if (ascii_iequals(s, "https") || (loopback_http && ascii_iequals(s, "http") &&
                                    is_loopback_address(g_uri_get_host(uri.get()))))
    return uri;
  return fail("refused " + url + ": updates are fetched over https only");
}

std::string within(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

Result<std::string, std::string> read_body(GInputStream* in, SoupMessage* msg, const std::string& url,
                                           const HttpOptions& options, GCancellable* cancel) {
  const auto too_large = [&] { return url + " is too large: over " + std::to_string(options.max_bytes) + " bytes"; };
  goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(msg));
  uint64_t total = length > 0 ? static_cast<uint64_t>(length) : 0;
  if (total > options.max_bytes) return fail(too_large());

  std::string body;
  char buf[64 * 1024];
  GError* error = nullptr;
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, cancel, &error);
    if (n < 0) return fail("could not read " + url + ": " + take_message(error, "the connection failed"));
    if (n == 0) break;
    if (body.size() + static_cast<size_t>(n) > options.max_bytes) return fail(too_large());
    body.append(buf, static_cast<size_t>(n));
    if (options.progress) options.progress(body.size(), total);
  }
  if (!g_input_stream_close(in, cancel, &error)) g_clear_error(&error);
  return body;
}

// Every libsoup object lives in here, so all of them are gone before the
// caller's private context is popped. Redirects are followed by hand: each
// hop must pass the https rule before anything is sent to it.
Result<std::string, std::string> fetch(const std::string& url, const HttpOptions& options, GCancellable* cancel) {
  const Ref<SoupSession> session(soup_session_new());
  soup_session_set_timeout(session.get(), options.timeout_seconds);
  std::string current = url;
  for (int hop = 0;; ++hop) {
    auto uri = https_address(current, options.loopback_http);
    if (!uri) return fail(uri.error());
    const Ref<SoupMessage> msg(soup_message_new_from_uri("GET", uri->get()));
    soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);

    GError* error = nullptr;
    const Ref<GInputStream> in(soup_session_send(session.get(), msg.get(), cancel, &error));
    if (!in) return fail(take_message(error, "could not reach " + current));
    const guint status = soup_message_get_status(msg.get());
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(msg.get()), "Location");
    if (SOUP_STATUS_IS_REDIRECTION(status) && status != SOUP_STATUS_NOT_MODIFIED && location) {
      if (hop == kMaxRedirects) return fail("too many redirects from " + url);
      char* next = g_uri_resolve_relative(current.c_str(), location, kUriFlags, &error);
      if (!next) return fail(current + " redirects to an invalid address: " + take_message(error, location));
      current = next;
      g_free(next);
      continue;
    }
    if (status < 200 || status >= 300) return fail(current + " answered HTTP " + std::to_string(status));
    return read_body(in.get(), msg.get(), current, options, cancel);
  }
}

}  // namespace

Result<std::string, std::string> http_get(const std::string& url, const HttpOptions& options) {
  const PrivateContext context;
  const Ref<GCancellable> cancel(g_cancellable_new());
  Watchdog watchdog(cancel.get(), options.deadline);
  auto got = fetch(url, options, cancel.get());
  if (!got && watchdog.expired()) return fail(url + " did not finish within " + within(options.deadline));
  return got;
}

}  // namespace sorvane::app::update
