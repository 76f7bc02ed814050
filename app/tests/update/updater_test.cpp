// The updater against a loopback feed signed with a key pair made here:
// a good update installs, and a tampered byte, an older release, a foreign
// key or a feed that does not answer leave the program file as it was.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "base/fd.h"
#include "fixture.h"
#include "update/minisign.h"
#include "update/updater.h"
#include "update/version.h"

namespace sorvane::app::update {
namespace {

std::string b64(std::string_view raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08";
  KeyPair() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_file() const {
    return "untrusted comment: test key\n" + b64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), 32)) + "\n";
  }
  std::string sign(std::string_view data, bool prehash = false, std::string comment = "timestamp:1 file:app") const {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    std::string_view msg = data;
    if (prehash) {
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      msg = std::string_view(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    std::string global(crypto_sign_BYTES, '\0');
    std::string signed_part = sig + comment;
    crypto_sign_detached(reinterpret_cast<unsigned char*>(global.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(), sk);
    return "untrusted comment: sig\n" + b64(std::string(prehash ? "ED" : "Ed") + id + sig) +
           "\ntrusted comment: " + comment + "\n" + b64(global) + "\n";
  }
};

TEST(Minisign, AcceptsOnlyWhatTheKeySigned) {
  KeyPair key, other;
  other.id = key.id;  // same id, different key: only the signature can tell
  auto pub = parse_public_key(b64(key.public_file()));
  ASSERT_TRUE(pub) << pub.error();
  const std::string data = "program bytes";
  std::string good = key.sign(data);
  std::string tampered_comment = good;
  tampered_comment.replace(tampered_comment.find("file:app"), 8, "file:bad");
  KeyPair foreign;
  foreign.id = "\x09\x09\x09\x09\x09\x09\x09\x09";
  struct Case {
    const char* name;
    std::string data, sig;
    bool ok;
  } cases[] = {
      {"plain", data, good, true},
      {"prehashed", data, key.sign(data, true), true},
      {"tampered byte", "program bytez", good, false},
      {"tampered trusted comment", data, tampered_comment, false},
      {"other key, same id", data, other.sign(data), false},
      {"other key id", data, foreign.sign(data), false},
      {"garbage", data, "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", false},
  };
  for (const auto& c : cases) {
    auto r = verify(*pub, c.data, c.sig);
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    if (r.ok()) {
      EXPECT_EQ(*r, "timestamp:1 file:app") << c.name;
    }
  }
}

TEST(Version, NewerFollowsReleasePrecedence) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {{"0.1.7", "0.1.6", true},  {"0.1.6", "0.1.6", false}, {"0.1.5", "0.1.6", false},
               {"0.10.0", "0.9.9", true}, {"v1.0.0", "0.9.0", true}, {"1.0.0-rc.1", "1.0.0", false},
               {"1.0.0", "1.0.0-rc.1", true}, {"1.0.0-rc.10", "1.0.0-rc.9", true}};
  for (const auto& c : cases) {
    auto a = parse_version(c.candidate), b = parse_version(c.current);
    ASSERT_TRUE(a && b) << c.candidate;
    EXPECT_EQ(is_newer(*a, *b), c.newer) << c.candidate << " vs " << c.current;
  }
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-"}) EXPECT_FALSE(parse_version(bad)) << bad;
}

// A one-thread HTTP server on 127.0.0.1 serving fixed bodies by path.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, std::string> files) : files_(std::move(files)) {
    fd_ = Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
    EXPECT_EQ(listen(fd_.get(), 8), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    shutdown(fd_.get(), SHUT_RDWR);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stop_) {
      const Fd c(accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c.ok()) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c.get(), buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      std::string path = req.substr(4, req.find(' ', 4) - 4);
      auto it = files_.find(path);
      std::string body = it == files_.end() ? "" : it->second;
      std::string head = it == files_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK";
      std::string reply = head + "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body;
      size_t done = 0;
      while (done < reply.size()) {
        ssize_t n = write(c.get(), reply.data() + done, reply.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
  }
  std::map<std::string, std::string> files_;
  Fd fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string feed(const std::string& version, const std::string& url, const std::string& sig) {
  return nlohmann::json{{"version", version},
                        {"notes", "Faster"},
                        {"platforms", {{std::string(platform_key()), {{"url", url}, {"signature", b64(sig)}}}}}}
      .dump();
}

TEST(Updater, InstallsOnlyASignedNewerRelease) {
  KeyPair key;
  const std::string release(200000, 'N');
  std::string tampered = release;
  tampered[12345] ^= 1;
  struct Case {
    const char* name;
    std::string version, served;
    bool offered, installs;
  } cases[] = {
      {"install", "0.1.7", release, true, true},
      {"tampered byte", "0.1.7", tampered, true, false},
      {"older version", "0.1.5", release, false, false},
  };
  for (const auto& c : cases) {
    sorvane::testing::TempDir tmp;
    std::string target = tmp.write("bin/sorvane-app", "old program");
    ASSERT_EQ(chmod(target.c_str(), 0755), 0);
    std::map<std::string, std::string> files{{"/app.bin", c.served}};
    LoopbackServer server(files);
    LoopbackServer feed_server({{"/latest.json", feed(c.version, server.url("/app.bin"), key.sign(release))}});

    Updater updater({{feed_server.url("/latest.json")}, b64(key.public_file()), *parse_version("0.1.6"), target, {}});
    auto offer = updater.check();
    ASSERT_TRUE(offer) << c.name << ": " << offer.error();
    ASSERT_EQ(offer->has_value(), c.offered) << c.name;
    if (c.offered) {
      EXPECT_EQ(to_json(**offer, updater.config().current)["body"], "Faster");
      uint64_t last = 0;
      auto done = updater.download_and_install((*offer)->rid, [&](uint64_t got, uint64_t) { last = got; });
      EXPECT_EQ(done.ok(), c.installs) << c.name;
      EXPECT_EQ(last, release.size()) << c.name;
    }
    EXPECT_EQ(sorvane::testing::read_file(target), c.installs ? release : "old program") << c.name;
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << c.name;
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp / "bin")) ++entries;
    EXPECT_EQ(entries, 1) << c.name << ": a leftover file beside the program";
  }
}

TEST(Updater, NoAnswerFailsTheCheckAndChangesNothing) {
  KeyPair key;
  sorvane::testing::TempDir tmp;
  std::string target = tmp.write("sorvane-app", "old program");
  std::string dead;
  { LoopbackServer gone({}); dead = gone.url("/latest.json"); }  // closed: nobody listens there now
  HttpOptions http;
  http.timeout_seconds = 5;
  Updater updater({{dead}, b64(key.public_file()), *parse_version("0.1.6"), target, http});
  EXPECT_FALSE(updater.check());
  EXPECT_FALSE(updater.download_and_install(1));  // never offered
  EXPECT_EQ(sorvane::testing::read_file(target), "old program");
}

}  // namespace
}  // namespace sorvane::app::update
