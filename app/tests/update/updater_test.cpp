// The updater against a loopback feed signed with a key pair made here:
// a good update installs, and a tampered byte, an older release, a foreign
// key or a feed that does not answer leave the program file as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "fixture.h"
#include "loopback_server.h"
#include "signing_key.h"
#include "update/minisign.h"
#include "update/updater.h"
#include "update/version.h"

namespace sorvane::app::update {
namespace {

using fake::answer;
using fake::b64;
using fake::feed;
using fake::KeyPair;
using fake::LoopbackServer;

// The servers here are plain http on 127.0.0.1.
HttpOptions loopback() {
  HttpOptions http;
  http.loopback_http = true;
  return http;
}

// A signature text holds two signatures, one over the data and one over the first signature plus
// the trusted comment, so the data and the comment are tampered with in separate rows.
TEST(Minisign, AcceptsOnlyWhatTheKeySigned) {
  KeyPair key, other;
  other.id = key.id;  // same id, different key: only the signature can tell
  auto pub = parse_public_key(b64(key.public_file()));
  ASSERT_TRUE(pub) << pub.error();
  const std::string data = "program bytes";
  std::string good = key.sign(data);
  std::string tampered_comment = good;
  // The replacement is also eight characters long, so the layout stays the same and the signature
  // over the data still holds; only the last signature, which covers the comment, no longer fits.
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
    // A success carries the trusted comment, so the plain and the prehashed form must both hand
    // back the text that was signed.
    if (r.ok()) {
      EXPECT_EQ(*r, "timestamp:1 file:app") << c.name;
    }
  }
}

// Parts compare as numbers, not as text: 0.10.0 is above 0.9.9 and rc.10 above rc.9, where text
// order would give the reverse. A pre-release ranks below its own release, an equal version is not
// newer, and a leading v is accepted.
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
    // Both must have parsed before they are dereferenced below, so this has to be an ASSERT, which
    // leaves the test at once.
    ASSERT_TRUE(a && b) << c.candidate;
    EXPECT_EQ(is_newer(*a, *b), c.newer) << c.candidate << " vs " << c.current;
  }
  // A missing or a fourth part, a leading zero, a letter in place of a number and a dash with
  // nothing after it are each refused, as is empty text.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-"}) EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Updater, InstallsOnlyASignedNewerRelease) {
  KeyPair key;
  const std::string release(200000, 'N');
  std::string tampered = release;
  // Flips the lowest bit of one byte, so 'N' becomes 'O' while the length stays 200000 and a check
  // of the size alone would notice nothing.
  tampered[12345] ^= 1;
  struct Case {
    const char* name;
    std::string version, served;
    bool offered, installs;
    bool package_managed = false;
  } cases[] = {
      {"install", "0.1.7", release, true, true},
      {"tampered byte", "0.1.7", tampered, true, false},
      {"older version", "0.1.5", release, false, false},
      {"installed by the package manager", "0.1.7", release, true, false, true},
  };
  for (const auto& c : cases) {
    sorvane::testing::TempDir tmp;
    std::string target = tmp.write("bin/sorvane-app", "old program");
    // The stat below expects this mode again, so an install that puts a new file in place has to
    // carry 0755 over to it.
    ASSERT_EQ(chmod(target.c_str(), 0755), 0);
    // This server comes first because the feed has to contain its address. The feed's signature is
    // made over `release` in each case, whatever `served` holds, which is why the tampered row
    // cannot verify.
    LoopbackServer server({{"/app.bin", answer("200 OK", c.served)}});
    LoopbackServer feed_server(
        {{"/latest.json", answer("200 OK", feed(c.version, server.url("/app.bin"), key.sign(release)))}});

    Updater updater({{feed_server.url("/latest.json")}, b64(key.public_file()), *parse_version("0.1.6"), target,
                     loopback(), c.package_managed});
    auto offer = updater.check();
    // There are two layers: the outer result says whether the check worked, the inner optional
    // whether it found an update. An older version is a check that worked and offers nothing, not
    // an error.
    ASSERT_TRUE(offer) << c.name << ": " << offer.error();
    ASSERT_EQ(offer->has_value(), c.offered) << c.name;
    if (c.offered) {
      EXPECT_EQ(to_json(**offer, updater.config().current)["body"], "Faster");
      uint64_t last = 0;
      // The callback keeps the latest byte count. It must reach 200000 for the tampered file too,
      // which is refused only once it has arrived whole.
      auto done = updater.download_and_install((*offer)->rid, [&](uint64_t got, uint64_t) { last = got; });
      EXPECT_EQ(done.ok(), c.installs) << c.name;
      // The package manager's file is not even downloaded for: the answer
      // says where the update comes from instead.
      EXPECT_EQ(last, c.package_managed ? 0 : release.size()) << c.name;
      if (c.package_managed) {
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().find("package manager"), std::string::npos) << done.error();
      }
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
  HttpOptions http = loopback();
  // Bounds the wait, so a connection that hangs instead of being refused cannot stall the test.
  http.timeout_seconds = 5;
  Updater updater({{dead}, b64(key.public_file()), *parse_version("0.1.6"), target, http});
  EXPECT_FALSE(updater.check());
  EXPECT_FALSE(updater.download_and_install(1));  // never offered
  EXPECT_EQ(sorvane::testing::read_file(target), "old program");
}

}  // namespace
}  // namespace sorvane::app::update
