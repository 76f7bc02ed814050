/*
 * Pins down the cleanup history, a file with one JSON record on each line. Records are serialized
 * to exact bytes, appended, read back and rewritten in place when a cleanup is undone. Reading is
 * forgiving between lines and strict within one: a bad line is left out and its neighbours stay. A
 * rewrite must leave the other bytes alone, and only the end of an oversized file is read. The
 * last test covers the items taken from the command-line program's document, where unusable values
 * become defaults instead.
 */
#include "state/actions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixture.h"
#include "state/jsonl.h"

namespace sorvane::app::state {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

// The values are picked for the serializer: a negative time, a quote and a backslash, control
// characters with and without a short escape, multibyte text, and one trashed entry without a
// location beside one that has it. Optionals left unset here must come out as null.
ActionRecord sample() {
  ActionRecord r;
  r.id = "a1";
  r.ts = -3;
  r.trigger = "manual";
  r.freed_bytes = 10;
  ActionItem i;
  i.id = "f\"1\\";
  i.name = "n\b\t\n\f\r\x1f";
  i.category = "caches";
  i.tier = "regenerable";
  i.path = "/h/é✓";
  i.size_bytes = 12;
  i.outcome = "done";
  i.freed_bytes = 10;
  i.message = "";
  i.trashed = {{"/h/x", std::nullopt}, {"/h/y", "/t/files/y"}};
  r.items = {i};
  return r;
}

constexpr const char* kSampleLine =
    R"({"id":"a1","ts":-3,"trigger":"manual","ruleId":null,"freedBytes":10,"items":[{"id":"f\"1\\","name":"n\b\t\n\f\r\u001f",)"
    R"("category":"caches","tier":"regenerable","path":"/h/é✓","sizeBytes":12,"outcome":"done","freedBytes":10,)"
    R"("destination":null,"message":"","trashed":[{"original":"/h/x","location":null,"device":null,"inode":null,"birthNs":null,"backAt":null},)"
    R"({"original":"/h/y","location":"/t/files/y","device":null,"inode":null,"birthNs":null,"backAt":null}]}],)"
    R"("undoneAt":null,"logPath":null,"findings":[],"actor":null})";

TEST(ActionRecordBytes, NullOptionalsAndEscapes) {
  std::string out;
  serialize_action_record(sample(), out);
  EXPECT_EQ(out, kSampleLine);
  EXPECT_EQ(parse_action_line(out), sample());
}

// The result has no line ending, so each test adds its own: LF, CRLF or none at the end of the
// file.
std::string line_of(const ActionRecord& r) {
  std::string out;
  serialize_action_record(r, out);
  return out;
}

TEST(ActionHistory, LinesToRecords) {
  ActionRecord b = sample();
  b.id = "b";
  ActionRecord c = sample();
  c.id = "c";
  const std::string ok = line_of(b);
  // Changes the first match only, so a pattern carries enough neighbouring text to hit the right
  // key: freedBytes stands in both the record and its item, and the one followed by items is the
  // record's. The check names a pattern that no longer matches before replace throws on npos.
  auto variant = [&](const std::string& from, const std::string& to) {
    std::string s = ok;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string line;
    bool kept;
  };
  // Findings, trashed and destination may be absent, but a null findings is refused, and so is an
  // item without its tier. Byte counts must be whole and not negative, so even 1.0 fails. A
  // repeated key spoils the line at any depth shown, while an unknown key does no harm.
  const std::vector<Case> cases = {
      {"whole record", ok, true},
      {"second value on the line", ok + "{}", false},
      {"no findings", variant(R"(,"findings":[])", ""), true},
      {"findings null", variant(R"("findings":[])", R"("findings":null)"), false},
      {"item without trashed", variant(R"(,"trashed":[{"original":"/h/x","location":null,"device":null,"inode":null,"birthNs":null,"backAt":null},{"original":"/h/y","location":"/t/files/y","device":null,"inode":null,"birthNs":null,"backAt":null}])", ""), true},
      {"item without destination", variant(R"("destination":null,)", ""), true},
      {"item without tier", variant(R"("tier":"regenerable",)", ""), false},
      {"freedBytes 1.0", variant(R"("freedBytes":10,"items")", R"("freedBytes":1.0,"items")"), false},
      {"freedBytes negative", variant(R"("freedBytes":10,"items")", R"("freedBytes":-1,"items")"), false},
      {"repeated key", variant(R"("ts":-3,)", R"("ts":-3,"ts":-3,)"), false},
      {"repeated key in a Trashed", variant(R"({"original":"/h/x","location":null,)", R"({"original":"/h/x","original":"/h/x",)"), false},
      {"Trashed without original", variant(R"({"original":"/h/x","location":null,)", R"({"location":null,)"), false},
      {"unknown key", variant(R"("actor":null)", R"("actor":null,"x":1)"), true},
      {"array form", "[]", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir d;
    // The line under test sits between two good records. It ends in CRLF and is followed by an
    // empty line, and the last record has no newline, so each case also shows that these three are
    // tolerated.
    d.write("actions.jsonl", line_of(sample()) + "\n" + k.line + "\r\n\n" + line_of(c));
    const auto records = read_actions(d.path());
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.id);
    EXPECT_EQ(ids, k.kept ? (std::vector<std::string>{"a1", "b", "c"}) : (std::vector<std::string>{"a1", "c"}));
  }
  // A line that is not UTF-8 (a record torn inside a character, say) hides
  // only itself.
  TempDir d;
  // The byte c3 opens a two-byte character, but the newline follows it. The reader has to split at
  // the newline first and judge the encoding line by line.
  d.write("actions.jsonl", line_of(sample()) + "\n{\"id\":\"caf\xc3\n" + line_of(c) + "\n");
  EXPECT_EQ(read_actions(d.path()), (std::vector<ActionRecord>{sample(), c}));
}

// A Trash entry's identity and the undo's mark are added keys: a line of an
// older version has none, and a value this version cannot use is no
// evidence, not a reason to lose the whole cleanup from the history.
TEST(ActionHistory, TrashEntryIdentityAndBackMark) {
  ActionRecord r = sample();
  // The device is the largest unsigned 64-bit number, which a signed integer or a double could not
  // hold exactly; the birth time is signed and may be negative.
  r.items[0].trashed[1].identity = fs::EntryIdentity{18446744073709551615u, 7, -1};
  r.items[0].trashed[1].back_at = 5000;
  const std::string stored = line_of(r);
  EXPECT_NE(stored.find(R"("location":"/t/files/y","device":18446744073709551615,"inode":7,"birthNs":-1,"backAt":5000})"),
            std::string::npos) << stored;
  EXPECT_EQ(parse_action_line(stored), r);

  // TAIL marks where each case puts its extra keys, straight after the location value, which is
  // why every tail that isn't empty begins with a comma.
  const std::string older = R"({"id":"o","ts":1,"trigger":"manual","freedBytes":1,"items":[{"id":"i","name":"","category":"",)"
                            R"("tier":"","path":"/p","sizeBytes":1,"outcome":"done","freedBytes":1,"message":"",)"
                            R"("trashed":[{"original":"/p","location":"/t/files/p"TAIL}]}]})";
  const auto entry_of = [&](const std::string& tail) {
    std::string l = older;
    l.replace(l.find("TAIL"), 4, tail);
    const auto rec = parse_action_line(l);
    EXPECT_TRUE(rec) << tail;
    // The default entry keeps the test going after a failed parse instead of reading an empty
    // optional.
    return rec ? rec->items.at(0).trashed.at(0) : Trashed{};
  };
  struct Case {
    const char* tail;
    std::optional<fs::EntryIdentity> identity;
    std::optional<std::int64_t> back_at;
  };
  // An identity needs both device and inode as whole numbers that aren't negative. With device 3
  // alone, or with inode -4, there is none. The birth time is optional, so the string "9" costs
  // only itself and leaves {3, 4}. The undo mark is judged apart from the identity.
  const Case cases[] = {
      {"", std::nullopt, std::nullopt},
      {R"(,"device":3,"inode":4)", fs::EntryIdentity{3, 4, std::nullopt}, std::nullopt},
      {R"(,"device":3,"inode":4,"birthNs":9,"backAt":2)", fs::EntryIdentity{3, 4, 9}, 2},
      {R"(,"device":3)", std::nullopt, std::nullopt},
      {R"(,"device":"3","inode":4,"backAt":"x")", std::nullopt, std::nullopt},
      {R"(,"device":3,"inode":-4,"birthNs":1.5)", std::nullopt, std::nullopt},
      {R"(,"device":3,"inode":4,"birthNs":"9")", fs::EntryIdentity{3, 4, std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const Trashed t = entry_of(c.tail);
    EXPECT_EQ(t.identity, c.identity);
    EXPECT_EQ(t.back_at, c.back_at);
  }
}

TEST(ActionHistory, RewriteChangesOneLineAndKeepsEveryOtherByte) {
  TempDir d;
  ActionRecord later = sample();
  later.id = "later";
  // The record to change is surrounded by traps: a line that is no JSON, a line with the same id
  // that is no full record, and a line that is not UTF-8. Its own CRLF has to survive as well.
  const std::string before = "not json\n" + line_of(sample()) + "\r\n" + R"({"id":"a1","extra":1})" + "\n\"\xfe\"\n" +
                             line_of(later) + "\n";
  d.write("actions.jsonl", before);
  ActionRecord undone = sample();
  undone.undone_at = 99;
  ASSERT_TRUE(rewrite_action_record(d.path(), undone).ok());
  std::string expected = before;
  const std::string old_line = line_of(sample());
  // Only the record's text is swapped, so the carriage return after it stays in the expected
  // bytes.
  expected.replace(expected.find(old_line), old_line.size(), line_of(undone));
  EXPECT_EQ(sorvane::testing::read_file(d / "actions.jsonl"), expected);
  EXPECT_FALSE(std::filesystem::exists(d / "actions.jsonl.tmp"));

  // The record behind the non-UTF-8 line is in reach too, and that line stays.
  const std::string later_line = line_of(later);
  later.undone_at = 1;
  ASSERT_TRUE(rewrite_action_record(d.path(), later).ok());
  expected.replace(expected.find(later_line), later_line.size(), line_of(later));
  EXPECT_EQ(sorvane::testing::read_file(d / "actions.jsonl"), expected);
}

// A history past its read cap: the lines in its last kActionHistoryMaxBytes
// are read, so the newest cleanups stay listed and can be undone, and the
// reader says that older lines were left. Built sparse: a hole of NUL bytes
// (one long line that is no record) between an old record and the new ones.
TEST(ActionHistory, PastItsCapTheNewestRecordsAreReadAndRewritten) {
  ActionRecord old_rec = sample(), newest = sample();
  old_rec.id = "old";
  newest.id = "newest";
  const std::string old_line = line_of(old_rec) + "\n";
  // The leading newline ends the run of NULs, so the newest record starts on a line of its own.
  const std::string tail = "\n" + line_of(newest) + "\n";
  // The old record's line begins at `old_at` (after a line of NULs when above 0).
  const auto make = [&](const std::string& path, std::uint64_t old_at, std::uint64_t size) {
    // pwrite past the end leaves a hole that reads as zeros, so a file as long as the cap takes
    // hardly any disk space. The ASSERTs need a function returning void, and a failing one leaves
    // only this lambda.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (old_at > 0) {
      ASSERT_EQ(::pwrite(fd, "\n", 1, static_cast<off_t>(old_at - 1)), 1);
    }
    ASSERT_EQ(::pwrite(fd, old_line.data(), old_line.size(), static_cast<off_t>(old_at)),
              static_cast<ssize_t>(old_line.size()));
    // The offset is chosen so that the tail ends exactly at `size`, which makes that the length of
    // the file.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  };
  struct Case {
    const char* what;
    std::uint64_t old_at, size;
    std::vector<std::string> ids;
    bool older_not_read;
  };
  const std::uint64_t cap = kActionHistoryMaxBytes;
  // The part read starts at size minus cap. For cap + 1 that is offset 1, inside the old record at
  // 0, so the cut line is dropped. For cap + 100 it is offset 100: a record beginning there is
  // whole and kept, one beginning at 99 has lost its first byte. The flag tells of bytes left out,
  // so it is set in the third case although both records are read.
  const Case cases[] = {
      {"exactly at the cap", 0, cap, {"old", "newest"}, false},
      {"one byte over", 0, cap + 1, {"newest"}, true},
      {"the part read starts on the old record's line", 100, cap + 100, {"old", "newest"}, true},
      {"the part read starts one byte into it", 99, cap + 100, {"newest"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    make(d / "actions.jsonl", c.old_at, c.size);
    const ActionHistory history = read_action_history(d.path());
    std::vector<std::string> ids;
    for (const auto& r : history.records) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(history.older_not_read, c.older_not_read);
  }

  // Undo of the newest record rewrites its line and copies the rest as it was.
  TempDir d;
  make(d / "actions.jsonl", 0, cap + 1);
  const std::string before = sorvane::testing::read_file(d / "actions.jsonl");
  // The old record is out of reach, and undo says so rather than rewrite blind.
  EXPECT_EQ(rewrite_action_record(d.path(), old_rec).error(), "that cleanup isn't in the history any more");
  ActionRecord undone = newest;
  undone.undone_at = 99;
  const auto rewritten = rewrite_action_record(d.path(), undone);
  ASSERT_TRUE(rewritten.ok()) << rewritten.error();
  const std::string after = sorvane::testing::read_file(d / "actions.jsonl");
  const std::string new_tail = "\n" + line_of(undone) + "\n";
  // Undoing turns null into 99 in the line, so the file comes out two bytes shorter.
  ASSERT_EQ(after.size(), before.size() - tail.size() + new_tail.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole prefix, which is nearly
  // as long as the cap.
  EXPECT_TRUE(after.compare(0, before.size() - tail.size(), before, 0, before.size() - tail.size()) == 0);
  EXPECT_EQ(after.substr(after.size() - new_tail.size()), new_tail);
  EXPECT_EQ(read_actions(d.path()).back().undone_at, 99);
}

TEST(ActionHistory, AppendedRecordsReadBack) {
  TempDir d;
  append_action_record(d.path(), sample());
  append_action_record(d.path(), sample());
  // Appending doesn't look at ids: the same record added twice is listed twice.
  EXPECT_EQ(read_actions(d.path()), (std::vector<ActionRecord>{sample(), sample()}));
}

TEST(CleanDocumentItems, DefaultsForWhatIsMissing) {
  // The program writes size_bytes and birth_ns where the history has sizeBytes and birthNs. The
  // second item is complete; the others are a bare number, one with the history's spelling and
  // half-filled trashed entries, and one with numbers out of range.
  const json doc = json::parse(R"({"items":[7,
    {"id":"x","name":"n","category":"c","tier":"t","path":"/p","size_bytes":5,
     "result":{"outcome":"done","freed_bytes":4,"destination":"/t","message":"ok",
               "trashed":[{"original":"/p","location":"/t/files/p","x":1,"device":3,"inode":4,"birth_ns":5,"backAt":6}]}},
    {"sizeBytes":5,"result":{"trashed":[{"original":"/p"},{"location":"/q"}]}},
    {"size_bytes":-1,"result":{"freed_bytes":1.5,"trashed":null}}]})");
  ActionItem full;
  full.id = "x";
  full.name = "n";
  full.category = "c";
  full.tier = "t";
  full.path = "/p";
  full.size_bytes = 5;
  full.outcome = "done";
  full.freed_bytes = 4;
  full.destination = "/t";
  full.message = "ok";
  // The program's identity of the entry is kept; no undo has touched it yet.
  full.trashed = {{"/p", "/t/files/p", fs::EntryIdentity{3, 4, 5}, std::nullopt}};
  ActionItem empty;
  empty.outcome = "skipped";
  // Items keep their number and order: even the bare 7 becomes a default item. The third item's
  // sizeBytes isn't recognized, and its trashed entries are dropped because each lacks either the
  // original or the location. In the last, -1 and 1.5 fall back to the default.
  EXPECT_EQ(action_items_from_cli(doc), (std::vector<ActionItem>{empty, full, empty, empty}));
  // An object in place of the items array gives an empty list, not an error.
  EXPECT_TRUE(action_items_from_cli(json::parse(R"({"items":{}})")).empty());
}

}  // namespace
}  // namespace sorvane::app::state
