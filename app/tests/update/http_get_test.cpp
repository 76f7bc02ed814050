// The updater's transport against loopback servers that answer badly: an
// error page, a body that is too large or cut off, a server that trickles.
// Each fetch runs on a thread of its own while this thread runs the default
// main loop, as in the app, and each must end as the updater's error reply
// with the process still running and the program file untouched.

#include "update/http_get.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "fixture.h"
#include "loopback_server.h"
#include "signing_key.h"
#include "update/updater.h"
#include "update/version.h"

namespace sorvane::app::update {
namespace {

using fake::Answer;
using fake::answer;
using fake::raw;
using fake::LoopbackServer;
using namespace std::chrono_literals;

// Runs `work` on another thread while this one runs a main loop on the
// default context, the way the GUI thread runs while an updater thread
// fetches.
template <class F>
auto beside_main_loop(F work) {
  // Starts empty and is filled by the worker, so the result type needs no default constructor.
  std::optional<decltype(work())> result;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread worker([&] {
    result.emplace(work());
    // The quit is posted to the default context instead of being called from the worker. If the
    // work ends before g_main_loop_run starts, a direct quit would be lost and the loop would run
    // forever; an idle source waits until the loop picks it up.
    g_idle_add(
        [](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop);
  });
  g_main_loop_run(loop);
  // Joining first means the worker no longer touches the loop or the result when one is released
  // and the other moved out.
  worker.join();
  g_main_loop_unref(loop);
  return std::move(*result);
}

// What a case changes in the updater's settings.
struct Tweak {
  uint64_t max_bytes = 0;                    // 0: the updater's own limits
  std::chrono::milliseconds deadline = 0ms;  // 0: the updater's own
  std::string download_url;                  // "": the loopback download server's
};
Tweak capped(uint64_t max_bytes) {
  Tweak t;
  t.max_bytes = max_bytes;
  return t;
}
Tweak slow(std::chrono::milliseconds deadline) {
  Tweak t;
  t.deadline = deadline;
  return t;
}
Tweak from(std::string download_url) {
  Tweak t;
  t.download_url = std::move(download_url);
  return t;
}

// Success becomes an empty text, in which no expected message can be found, so an install that
// wrongly succeeds fails its case.
std::string error_of(const Result<Unit, std::string>& r) { return r ? "" : r.error(); }

// Each case spoils one answer, the feed or the download, and leaves the other one good, so the
// error must come from the stage under test.
TEST(UpdaterTransport, EveryFailedAnswerIsAnErrorReply) {
  fake::KeyPair key;
  const std::string release(100000, 'N');
  enum Stage { kFeed, kDownload };
  struct Case {
    const char* name;
    Stage stage;
    // Sent only at the case's stage; the other server gives a proper answer.
    Answer served;
    std::string expected;  // part of the error text
    Tweak tweak;
  };
  using End = Answer::End;
  const std::string head_200 = "HTTP/1.1 200 OK\r\n";
  // One byte over 512 MiB, 536870913, sent only as a Content-Length so the test needn't produce
  // such a body.
  const std::string too_long = std::to_string((512ull << 20) + 1);
  // Sizes are tried both announced and found out while reading. The unannounced feed sends 3 << 19
  // = 1572864 bytes against a limit of 1048576, and the capped download sends 300000 against
  // 65536. The dropped download ends after 40000 of its promised 100000. Trickling answers keep
  // sending bytes, so an idle timeout alone wouldn't end them; the one-second deadline must.
  const std::vector<Case> cases = {
      {"feed 404 with a small body", kFeed, answer("404 Not Found", "not found"), "answered HTTP 404", {}},
      {"feed 500 page", kFeed, answer("500 Internal Server Error", "<html>" + std::string(5000, 'e') + "</html>"),
       "answered HTTP 500", {}},
      {"feed 503 page", kFeed, answer("503 Service Unavailable", "<p>busy</p>", "Retry-After: 120\r\n"),
       "answered HTTP 503", {}},
      {"feed over 1 MiB, announced", kFeed, answer("200 OK", std::string((1 << 20) + 1, ' ')), "too large", {}},
      {"feed over 1 MiB, not announced", kFeed,
       raw(head_200 + "Connection: close\r\n\r\n" + std::string(3 << 19, ' '), End::close), "too large", {}},
      {"feed trickling in", kFeed, raw(head_200 + "Content-Length: 100000\r\n\r\n{", End::drip),
       "did not finish within", slow(1s)},
      {"feed headers trickling in", kFeed, raw(head_200 + "X-Slow: ", End::drip), "did not finish within",
       slow(1s)},
      {"download 404", kDownload, answer("404 Not Found", "not found"), "answered HTTP 404", {}},
      {"download 500", kDownload, answer("500 Internal Server Error", "oops"), "answered HTTP 500", {}},
      {"download 503", kDownload, answer("503 Service Unavailable", "busy"), "answered HTTP 503", {}},
      {"download announcing over 512 MiB", kDownload,
       raw(head_200 + "Content-Length: " + too_long + "\r\n\r\n" + std::string(70000, 'N'), End::wait_for_client),
       "too large", {}},
      {"download streaming past its limit", kDownload,
       raw(head_200 + "Connection: close\r\n\r\n" + std::string(300000, 'N'), End::close), "too large",
       capped(64 << 10)},
      {"download dropped mid-way", kDownload,
       raw(head_200 + "Content-Length: 100000\r\n\r\n" + std::string(40000, 'N'), End::close), "could not read", {}},
      {"download trickling in", kDownload, raw(head_200 + "Content-Length: 100000\r\n\r\nN", End::drip),
       "did not finish within", slow(1s)},
      {"download over http from another machine", kDownload, answer("200 OK", release), "https only",
       from("http://192.0.2.1/app.bin")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sorvane::testing::TempDir tmp;
    const std::string target = tmp.write("bin/sorvane-app", "old program");
    // Started before the feed server, because the feed has to contain this server's address and
    // its port is known only once it is bound.
    LoopbackServer downloads({{"/app.bin", c.stage == kDownload ? c.served : answer("200 OK", release)}});
    const std::string url = c.tweak.download_url.empty() ? downloads.url("/app.bin") : c.tweak.download_url;
    // The signature matches the release and 0.1.7 is newer than the 0.1.6 given to the updater, so
    // a good feed does lead to an offer.
    LoopbackServer feeds(
        {{"/latest.json", c.stage == kFeed ? c.served : answer("200 OK", fake::feed("0.1.7", url, key.sign(release)))}});
    ASSERT_TRUE(downloads.ok() && feeds.ok());

    HttpOptions http;
    // Both servers speak plain http, which would otherwise be refused before any bad answer is
    // read.
    http.loopback_http = true;
    if (c.tweak.max_bytes) http.max_bytes = c.tweak.max_bytes;
    if (c.tweak.deadline != 0ms) http.deadline = c.tweak.deadline;
    Updater updater({{feeds.url("/latest.json")}, fake::b64(key.public_file()), *parse_version("0.1.6"), target, http});

    const std::string error = beside_main_loop([&]() -> std::string {
      auto offer = updater.check();
      // A feed case ends at the check. Should it succeed, the returned sentence contains none of
      // the expected texts and the case fails.
      if (c.stage == kFeed) return offer ? "the check succeeded" : offer.error();
      // The check can fail, or succeed with nothing to offer; both are ruled out before the offer
      // is used for the download.
      if (!offer || !*offer) return "the check did not offer the update";
      return error_of(updater.download_and_install((*offer)->rid));
    });
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(sorvane::testing::read_file(target), "old program");
    // The program must be the only file in its folder, so a partly written download left beside it
    // is noticed.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp / "bin")) ++entries;
    EXPECT_EQ(entries, 1) << "a leftover file beside the program";
  }
}

TEST(UpdaterTransport, FetchesOverHttpsOnly) {
  LoopbackServer server({
      {"/file", answer("200 OK", "body")},
      {"/to-local", answer("302 Found", "", "Location: /file\r\n")},
      {"/to-remote", answer("301 Moved Permanently", "", "Location: http://192.0.2.1/file\r\n")},
      {"/loop", answer("307 Temporary Redirect", "", "Location: /loop\r\n")},
  });
  ASSERT_TRUE(server.ok());
  // The same server is used for all the cases, so requests is the number a single case adds.
  struct Case {
    const char* name;
    std::string url;
    bool loopback_http;
    std::string expected;  // the body, or part of the error text
    int requests;          // how many reached the loopback server; -1: any
  } cases[] = {
      {"http to this machine without the test seam", server.url("/file"), false, "https only", 0},
      {"http to another machine", "http://192.0.2.1/file", true, "https only", 0},
      {"another scheme", "file:///etc/passwd", true, "https only", 0},
      {"redirect to another machine over http", server.url("/to-remote"), true, "https only", 1},
      {"redirect on this machine", server.url("/to-local"), true, "body", 2},
      {"endless redirects", server.url("/loop"), true, "redirects", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpOptions http;
    http.loopback_http = c.loopback_http;
    http.timeout_seconds = 5;
    // The server's counter keeps growing from case to case, so only the difference belongs to this
    // fetch.
    const int before = server.requests();
    auto r = beside_main_loop([&] { return http_get(c.url, http); });
    // Looks in the body on success and in the error text on failure, so one expected text serves
    // both kinds of case.
    EXPECT_NE((r ? *r : r.error()).find(c.expected), std::string::npos) << (r ? *r : r.error());
    if (c.requests >= 0) {
      EXPECT_EQ(server.requests() - before, c.requests);
    }
  }
}

}  // namespace
}  // namespace sorvane::app::update
