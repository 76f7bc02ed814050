/*
 * Turns Docker listing JSON into findings and checks names, sizes, tiers and the exact cleanup
 * commands proposed. The earlier tests hand JSON straight to docker_items through finished, so no
 * process runs and a row's fate depends on its fields alone. The later ones put a fake docker
 * script on PATH, which logs its arguments and replays a listing file, so the order of calls and
 * the handling of bad output can be checked as well. The OrbStack test uses the same script,
 * because its result depends on which context Docker says is active.
 */
#include "sorvane/system/containers.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::system::containers {
namespace {

using sorvane::testing::TempDir;

// Runs both stages: docker_items builds the items, then finish drops those of zero size. A row
// absent from the result may therefore have been skipped by the first stage or sized to nothing
// and dropped by the second.
std::vector<Finding> finished(const Json& listing) { return finish(docker_items(listing)); }

// Returns the first match as a pointer into the caller's vector, so it is valid only while that
// vector lives unchanged; nullptr when no id matches.
const Finding* by_id(const std::vector<Finding>& findings, std::string_view id) {
  for (const auto& f : findings) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

TEST(DockerFields, CountAndSizeReadNumbersOrText) {
  // The two readers differ on the same text. " +42 " is a count of 42 but no size, while "1.5GB"
  // is a size of 1500000000 but no count. 2^64, one past the largest 64-bit value, is a count of 0
  // but a size held at the maximum.
  const Json row = {{"n", 3},       {"neg", -2},        {"f", 1.5},         {"s", " +42 "},    {"bad", "4x"},
                    {"big", "18446744073709551616"},     {"null", nullptr},  {"h", "1.5GB"},    {"na", "N/A"},
                    {"neg_s", "-1"}, {"kib", "1.2KiB"}, {"max", "99999999999999999999PB"},     {"e", ""}};
  struct Case {
    const char* key;
    // The expected results of count and size_of_field for the same key. Zero also stands for
    // unreadable, negative, fractional, null or missing values, so callers can't tell these from a
    // real 0.
    std::uint64_t count, size;
  } cases[] = {
      {"n", 3, 3},       {"neg", 0, 0},   {"f", 0, 0},     {"s", 42, 0},     {"bad", 0, 0},
      {"big", 0, 18446744073709551615u},  {"null", 0, 0},  {"h", 0, 1500000000}, {"na", 0, 0},
      {"neg_s", 0, 0},   {"kib", 0, 0},   {"max", 0, UINT64_MAX}, {"e", 0, 0}, {"missing", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count(row, c.key), c.count) << c.key;
    EXPECT_EQ(size_of_field(row, c.key), c.size) << c.key;
  }
  // A row that is not an object, such as an array or plain text, reads as 0 instead of throwing.
  EXPECT_EQ(count(Json::array({1}), "n"), 0u);
  EXPECT_EQ(size_of_field(Json("text"), "n"), 0u);
}

TEST(DockerItems, GroupsImageRowsByIdAndProposesRemovalByTag) {
  const std::string app = "sha256:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  const std::string dangling = "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const Json listing = {
      {"Images",
       {{{"ID", app}, {"Repository", "app"}, {"Tag", "1.0"}, {"Size", "1.5GB"}, {"UniqueSize", 1000},
         {"SharedSize", "500MB"}, {"Containers", "0"}, {"CreatedAt", "2024-01-15 10:30:00 +0100 CET"}},
        {{"ID", "sha256:used"}, {"Repository", "db"}, {"Tag", ""}, {"Size", 10}, {"Containers", 1}},
        {{"ID", app}, {"Repository", "app"}, {"Tag", "latest"}, {"Size", 1}, {"Containers", 0}},
        {{"ID", dangling}, {"Repository", "<none>"}, {"Tag", "<none>"}, {"Size", 300}, {"CreatedAt", "junk"}},
        {{"ID", "sha256:two"}, {"Repository", "x"}, {"Tag", "<none>"}, {"Size", 7}, {"Containers", "2"}},
        {{"ID", "sha256:nulled"}, {"Repository", "y"}, {"Tag", "1"}, {"Size", 99}, {"UniqueSize", nullptr}},
        {{"ID", ""}, {"Repository", "skipped"}, {"Size", 5}},
        {{"Repository", "no-id"}, {"Size", 5}},
        {{"ID", 12}, {"Size", 5}}}}};

  const auto findings = finished(listing);
  // Nine rows give four findings: the two rows of the first id merge, the null UniqueSize sizes
  // its image to zero so finish drops it, and the rows whose ID is empty, missing or a number are
  // skipped.
  ASSERT_EQ(findings.size(), 4u);
  // Findings keep the order in which each id first appears in the listing, so the indexes below
  // depend on the row order above.
  EXPECT_EQ(findings[0].id, "docker-image:docker://image/" + app);
  EXPECT_EQ(findings[1].id, "docker-image:docker://image/sha256:used");

  const Finding& a = findings[0];
  EXPECT_EQ(a.details["name"], "app:1.0, app:latest");
  // UniqueSize wins over Size: 1000 bytes belong to this image alone, and layers shared with other
  // images stay on disk after a removal. The full 1.5GB is still reported as what a new pull would
  // cost.
  EXPECT_EQ(a.size_bytes, 1000u);
  EXPECT_EQ(a.tier, Tier::RegenerableExpensive);
  EXPECT_EQ(a.status, Status::Removable);
  EXPECT_EQ(a.reason, "not used by any container; pulled or rebuilt on next use");
  EXPECT_EQ(a.details["redownload_bytes"], 1500000000u);
  EXPECT_EQ(a.details["total_bytes"], 1500000000u);
  EXPECT_EQ(a.details["shared_bytes"], 500000000u);
  EXPECT_EQ(a.details["tags"], Json::array({"app:1.0", "app:latest"}));
  // The +0100 offset is taken off, so 10:30 becomes 09:30 UTC.
  EXPECT_EQ(a.details["created_at"], "2024-01-15T09:30:00Z");
  EXPECT_EQ(a.details["dangling"], false);
  EXPECT_EQ(a.details["image_id"], app);
  // All tags go into one command, since Docker deletes an image only once its last tag is gone.
  // Leaving out app:latest would untag the image and free nothing.
  EXPECT_EQ(a.cleanup, Cleanup::run({"docker", "image", "rm", "app:1.0", "app:latest"}));
  // CreatedAt tells when the image was built, not when it was last used, so it must not fill
  // last_activity.
  EXPECT_EQ(a.last_activity, std::nullopt);

  const Finding& used = findings[1];
  // A single container is enough to move the image to Review and withhold the command, whatever
  // its size.
  EXPECT_EQ(used.tier, Tier::Review);
  EXPECT_EQ(used.status, Status::Review);
  EXPECT_EQ(used.reason, "used by 1 container");
  EXPECT_FALSE(used.cleanup);
  EXPECT_EQ(used.details["tags"], Json::array());
  EXPECT_EQ(used.size_bytes, 10u);  // no UniqueSize key: the size

  const Finding& d = findings[2];
  // The name shortens the digest to the first 12 characters after "sha256:". A shorter id is shown
  // whole, as "two" is below.
  EXPECT_EQ(d.details["name"], "<untagged> 0123456789ab");
  EXPECT_EQ(d.details["dangling"], true);
  // An unreadable date leaves the key in place with a null value, so readers of the details can
  // rely on the key being there.
  EXPECT_EQ(d.details["created_at"], nullptr);
  EXPECT_EQ(d.reason, "untagged image, not used by any container");
  // With no tag to name, the command takes the full id and not the shortened form used for
  // display.
  EXPECT_EQ(d.cleanup, Cleanup::run({"docker", "image", "rm", dangling}));

  // The count came as the text "2" and is still honoured, so Docker may print Containers as text
  // or as a number.
  EXPECT_EQ(findings[3].reason, "used by 2 containers");
  EXPECT_EQ(findings[3].details["name"], "<untagged> two");
}

// Docker reads a bare repository as REPO:latest, another image or none: an
// image whose rows name a repository but no tag is removed by its id.
TEST(DockerItems, RepositoryWithoutTagIsUntagged) {
  const std::string id = "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  for (const char* tag : {"", "<none>"}) {
    // The second repository has a colon in its registry port, which must not be mistaken for the
    // start of a tag.
    for (const char* repo : {"app", "localhost:5000/team/app"}) {
      const Json row = {{"ID", id}, {"Repository", repo}, {"Tag", tag}, {"Size", 100}};
      const auto findings = finished({{"Images", Json::array({row})}});
      ASSERT_EQ(findings.size(), 1u) << row.dump();
      const Finding& f = findings[0];
      EXPECT_EQ(f.cleanup, Cleanup::run({"docker", "image", "rm", id})) << row.dump();
      EXPECT_EQ(f.details["tags"], Json::array()) << row.dump();
      EXPECT_EQ(f.details["dangling"], true) << row.dump();
      EXPECT_EQ(f.details["name"], "<untagged> 0123456789ab") << row.dump();
      EXPECT_EQ(f.reason, "untagged image, not used by any container") << row.dump();
    }
  }
  // A tagged row of the same image still names it.
  const Json rows = Json::array({{{"ID", id}, {"Repository", "app"}, {"Tag", "<none>"}, {"Size", 100}},
                                 {{"ID", id}, {"Repository", "app"}, {"Tag", "2"}}});
  // The tagged row has no Size, so the first row's 100 bytes are what keep the merged image from
  // being dropped as empty.
  const auto findings = finished({{"Images", rows}});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].cleanup, Cleanup::run({"docker", "image", "rm", "app:2"}));
}

TEST(DockerItems, BuildCacheCountsOnlyWhatPruneFrees) {
  // Only entries neither in use nor shared count as freed: 1000 + 8000 = 9000 of 15000 in total.
  // The text "true" is read as true, but "True" is not, so the 8000 entry stays in the sum.
  const Json listing = {
      {"BuildCache",
       {{{"Size", "1kB"}, {"InUse", false}, {"Shared", false}, {"LastUsedAt", "2024-03-01T10:00:00Z"}},
        {{"Size", 2000}, {"InUse", true}, {"LastUsedAt", "2024-05-01 08:00:00 +0000 UTC"}},
        {{"Size", 4000}, {"Shared", "true"}},
        {{"Size", 8000}, {"InUse", "True"}, {"LastUsedAt", "nonsense"}},
        "not an object"}}};
  const auto findings = finished(listing);
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  EXPECT_EQ(f.id, "docker-build-cache:docker://build-cache/all");
  EXPECT_EQ(f.size_bytes, 9000u);
  EXPECT_EQ(f.details["total_bytes"], 15000u);
  // The entry that is not an object still counts here, though it adds no bytes.
  EXPECT_EQ(f.details["entries"], 5u);
  EXPECT_EQ(f.details["name"], "Docker build cache");
  EXPECT_EQ(f.reason, "rebuilt by the next `docker build`");
  EXPECT_EQ(f.tier, Tier::Regenerable);
  // 2024-05-01 08:00 UTC, the latest readable LastUsedAt. It comes from the entry in use, so
  // entries left out of the size still date the cache, while "nonsense" is ignored.
  EXPECT_EQ(f.last_activity, 1714550400);
  EXPECT_EQ(f.cleanup, Cleanup::run({"docker", "builder", "prune", "--force"}));

  const Json all_used = {{"BuildCache", {{{"Size", 10}, {"InUse", true}}, {{"Size", 10}, {"Shared", true}}}}};
  // When each entry is in use or shared, nothing would be freed, so the size is zero and finish
  // drops the finding.
  EXPECT_TRUE(finished(all_used).empty());
  EXPECT_TRUE(finished({{"BuildCache", Json::array()}}).empty());
  EXPECT_TRUE(finished({{"BuildCache", {{"Size", 10}}}}).empty());  // an object, not a list
}

TEST(DockerItems, VolumesAreHeldForReview) {
  const Json listing = {{"Volumes",
                         {{{"Name", "pgdata"}, {"Links", "0"}, {"Size", "2MB"}, {"Mountpoint", "/var/lib/docker/v"}},
                          {{"Name", "cache"}, {"Links", 2}, {"Size", 10}},
                          {{"Name", "empty"}, {"Links", 0}, {"Size", "N/A"}},
                          {{"Name", ""}, {"Size", 10}},
                          {{"Size", 10}}}}};
  const auto findings = finished(listing);
  // The volume sized "N/A" counts as zero bytes and is dropped; the rows with an empty or missing
  // Name are skipped.
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].id, "docker-volume:docker://volume/pgdata");
  EXPECT_EQ(findings[0].size_bytes, 2000000u);
  EXPECT_EQ(findings[0].reason, "volume data (databases, state) can't be rebuilt automatically");
  EXPECT_EQ(findings[0].details["mountpoint"], "/var/lib/docker/v");
  // The text "0" is stored as a number, so the details hold one type whichever form the listing
  // used.
  EXPECT_EQ(findings[0].details["links"], 0);
  EXPECT_EQ(findings[0].status, Status::Review);
  // Zero links only means that no container uses the volume now. Its data can't be made again, so
  // no command is offered even then.
  EXPECT_FALSE(findings[0].cleanup);
  EXPECT_EQ(findings[1].reason, "volume data used by 2 container(s); may hold databases or state");
  // A missing Mountpoint becomes an empty string, unlike an unreadable image date, which becomes
  // null.
  EXPECT_EQ(findings[1].details["mountpoint"], "");
}

// Output that is not what Docker prints must never become a command that
// could do more than remove the listed image.
TEST(DockerItems, HostileOperandsGetNoCommand) {
  struct Case {
    Json row;
    // Whether a removal command may be offered. A tag must start with an allowed character and
    // have at most 128 of them, so 128 passes and 129 fails. A bare id must be lowercase hex, with
    // or without "sha256:". The last case has the unusable id "x" but passes, because a valid tag
    // is what the command names.
    bool command;
  } cases[] = {
      {{{"ID", "sha256:ab12"}, {"Repository", "--force"}, {"Tag", "1"}}, false},
      {{{"ID", "sha256:ab12"}, {"Repository", "app"}, {"Tag", "1 --force"}}, false},
      {{{"ID", "sha256:ab12"}, {"Repository", "app\n"}, {"Tag", "1"}}, false},
      {{{"ID", "sha256:ab12"}, {"Repository", "app"}, {"Tag", "x\x1b[2J"}}, false},
      {{{"ID", "sha256:ab12"}, {"Repository", "registry"}, {"Tag", "5000/other"}}, false},  // names another image
      {{{"ID", "sha256:ab12"}, {"Repository", "app"}, {"Tag", "v1:2"}}, false},
      {{{"ID", "sha256:ab12"}, {"Repository", "app"}, {"Tag", ".hidden"}}, false},
      {{{"ID", "sha256:ab12"}, {"Repository", "app"}, {"Tag", std::string(129, 'a')}}, false},
      {{{"ID", "sha256:ab12"}, {"Repository", "app"}, {"Tag", std::string(128, 'a')}}, true},
      {{{"ID", "alpine"}}, false},                  // a name where an id belongs
      {{{"ID", "-f"}}, false},
      {{{"ID", "sha256:"}}, false},
      {{{"ID", "sha256:AB12"}}, false},
      {{{"ID", "sha256:ab12"}}, true},
      {{{"ID", "ab12"}}, true},
      {{{"ID", "x"}, {"Repository", "registry.example:5000/team/app"}, {"Tag", "v1.2_rc-3"}}, true},
  };
  for (const auto& c : cases) {
    Json row = c.row;
    // Gives each row bytes, so finish keeps it and the checks below see the finding itself;
    // otherwise an empty result could hide a wrong command.
    row["Size"] = 100;
    const auto findings = finished({{"Images", Json::array({row})}});
    ASSERT_EQ(findings.size(), 1u) << row.dump();
    EXPECT_EQ(findings[0].cleanup.has_value(), c.command) << row.dump();
    // An image without a usable command drops to Review, so nothing is called removable with no
    // way to remove it.
    EXPECT_EQ(findings[0].status, c.command ? Status::Removable : Status::Review) << row.dump();
  }
}

TEST(DockerItems, MalformedListingsGiveNothing) {
  // Covers a wrong top-level type, sections that are not lists, list entries that are not objects,
  // and negative numbers. A Size of -5 reads as 0, so that image is dropped as empty instead of
  // wrapping to a huge value.
  const Json cases[] = {
      Json(), Json::array(), Json("text"), Json(5),
      {{"Images", "x"}, {"BuildCache", 3}, {"Volumes", {{"Name", "v"}}}},
      {{"Images", {1, "two", nullptr, Json::array()}}},
      {{"Images", {{{"ID", "sha256:ab"}, {"Size", -5}, {"Containers", -1}}}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(finished(c).empty()) << c.dump();
}

// A throwaway home plus a docker script whose answers each test picks. Both script bodies are
// pasted in as shell code, so a test can make a call print text, write to stderr or fail with an
// exit code.
struct FakeDocker {
  // Must stay ahead of home, which is initialised from it; members are built in the order they are
  // declared.
  TempDir t;
  EnvMap vars;
  std::string home = t.mkdir("home");

  // `version` answers with `version_body`, `system df` prints the listing file.
  explicit FakeDocker(std::string_view version_body = "echo 24.0.7", std::string_view context = "echo default") {
    // Each call appends its arguments to "calls" before answering, so failed calls are logged too.
    // The listing is read when the script runs, so a test can write or replace it after building
    // the fake.
    t.script("bin/docker", "echo \"$@\" >> " + t / "calls" + "\n" +
                               "case \"$1\" in\n"
                               "  version) " + std::string(version_body) + " ;;\n"
                               "  system) exec /bin/cat " + t / "listing" + " ;;\n"
                               "  context) " + std::string(context) + " ;;\n"
                               "esac");
    // PATH holds just the fake's folder, so a Docker installed on the test machine can't be picked
    // up; this is also why the script names /bin/cat in full.
    vars = {{"PATH", t / "bin"}, {"HOME", home}};
  }
  std::vector<Finding> run() const { return docker(SystemEnv::from_vars(vars), home); }
};

TEST(Docker, AsksTheDaemonThenReadsItsListing) {
  FakeDocker fake;
  fake.t.write("listing", Json({{"Images", {{{"ID", "sha256:ab"}, {"Repository", "app"}, {"Tag", "1"}, {"Size", 5000}}}},
                                {"Volumes", {{{"Name", "v"}, {"Size", "1kB"}}}}})
                              .dump());
  const auto findings = fake.run();
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].kind, "docker-image");
  EXPECT_EQ(findings[1].kind, "docker-volume");
  // Pins both the order and the number of calls: one version query that reaches the server, then
  // one listing. An extra or reordered call fails here.
  EXPECT_EQ(sorvane::testing::read_file(fake.t / "calls"),
            "version --format {{.Server.Version}}\nsystem df -v --format json\n");
}

TEST(Docker, NothingWhenDockerOrItsDaemonIsMissingOrTheListingIsBad) {
  {
    FakeDocker down("echo 'Cannot connect to the Docker daemon' >&2; exit 1");
    down.t.write("listing", R"({"Volumes":[{"Name":"v","Size":100}]})");
    EXPECT_TRUE(down.run().empty());
    // The log ends after the version query: a failed daemon check stops the scan, so the usable
    // listing is never asked for.
    EXPECT_EQ(sorvane::testing::read_file(down.t / "calls"), "version --format {{.Server.Version}}\n");
  }
  {
    // The command succeeds here but prints only spaces. An exit code of 0 is not enough; a server
    // version has to come back.
    FakeDocker blank("echo '   '");
    blank.t.write("listing", R"({"Volumes":[{"Name":"v","Size":100}]})");
    EXPECT_TRUE(blank.run().empty());
  }
  // Empty output, plain text, a second JSON value after a good one, and a listing cut short. The
  // last two begin with a usable volume, yet nothing is taken from a listing that does not parse
  // as a whole.
  for (const char* listing : {"", "not json", "{\"Volumes\":[{\"Name\":\"v\",\"Size\":100}]} {}",
                              "{\"Volumes\":[{\"Name\":\"v\",\"Size\":100}"}) {
    FakeDocker bad;
    bad.t.write("listing", listing);
    EXPECT_TRUE(bad.run().empty()) << listing;
  }
  {
    FakeDocker missing;
    missing.vars["PATH"] = missing.t / "nowhere";
    EXPECT_TRUE(missing.run().empty());
  }
}

TEST(Docker, SurvivesHostileListings) {
  FakeDocker fake;
  // Deep nesting, control characters, invalid UTF-8 and numbers past 64 bits.
  fake.t.write("listing", "{\"Images\":[{\"ID\":\"sha256:ab\\u0000\\u001b\",\"Repository\":\"r\\u0007\",\"Tag\":\"\xff\","
                          "\"Size\":1e400,\"UniqueSize\":123456789012345678901234567890,\"Containers\":\"99999999999999999999\"}],"
                          "\"X\":" + std::string(50000, '[') + std::string(50000, ']') + "}");
  // Only survival is checked: the nesting is 50000 levels deep, which could exhaust the stack of a
  // reader that recurses without a limit.
  EXPECT_NO_THROW(fake.run());
  fake.t.write("listing", "{\"Volumes\":[{\"Name\":\"v\\n--rm\",\"Size\":\"18446744073709551615\"},"
                          "{\"Name\":\"w\",\"Size\":18446744073709551615}],"
                          "\"BuildCache\":[{\"Size\":18446744073709551615},{\"Size\":18446744073709551615}]}");
  const auto findings = fake.run();
  // Two volumes and one cache entry. A name with a line break still gives a finding; volumes carry
  // no command it could end up in.
  ASSERT_EQ(findings.size(), 3u);
  const Finding* cache = by_id(findings, "docker-build-cache:docker://build-cache/all");
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->size_bytes, UINT64_MAX);  // saturates, never wraps
  for (const auto& f : findings) EXPECT_TRUE(!f.cleanup || f.cleanup->action == CleanupAction::Command);
}

TEST(Orbstack, ReportsTheDataFolderUnlessDockerIsUsingIt) {
  {
    // With OrbStack as the active context, the Docker listing already covers its images and
    // volumes, so reporting the disk image too would count the same bytes twice.
    FakeDocker fake("echo 24", "echo orbstack");
    fake.t.write_sized("home/.orbstack/data/disk.img", 9000);
    EXPECT_TRUE(orbstack(SystemEnv::from_vars(fake.vars), fake.home).empty());
  }
  // The folder is reported when another context is active and also when the query fails.
  // "orbstack-2" shows that the name must match in full and not just at its start.
  for (const char* context : {"echo default", "exit 1", "echo orbstack-2"}) {
    FakeDocker fake("echo 24", context);
    fake.t.write_sized("home/.orbstack/data/disk.img", 9000);
    const auto findings = orbstack(SystemEnv::from_vars(fake.vars), fake.home);
    ASSERT_EQ(findings.size(), 1u) << context;
    EXPECT_EQ(findings[0].id, "orbstack-data:" + fake.t / "home/.orbstack/data");
    EXPECT_EQ(findings[0].status, Status::Review);
    EXPECT_FALSE(findings[0].cleanup);
    EXPECT_EQ(findings[0].details["name"], "OrbStack data (containers, images, volumes, machines)");
    EXPECT_EQ(findings[0].reason,
              "OrbStack's VM disk (containers, images, volumes, machines); manage it from OrbStack");
  }
  {
    FakeDocker mac;
    // With no docker to ask, OrbStack counts as not in use by it, so the folder is still reported.
    mac.vars["PATH"] = mac.t / "nowhere";
    mac.t.write_sized("home/Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/disk.img", 9000);
    mac.t.write_sized("home/.orbstack/data/disk.img", 9000);
    const auto findings = orbstack(SystemEnv::from_vars(mac.vars), mac.home);
    // Both folders exist, but only the one under Group Containers is reported; the two are
    // alternatives and are not added up.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].path, mac.t / "home/Library/Group Containers/HUAQ24HBR6.dev.orbstack/data");
  }
}

}  // namespace
}  // namespace sorvane::system::containers
