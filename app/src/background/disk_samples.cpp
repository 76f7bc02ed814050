/*
 * Turns disk measurements into JSON lines and back, and rewrites the stored history without its
 * old lines. Each line read goes through parse_disk_sample, where SampleSax gathers three numbers
 * from parser events, and lands in a DiskHistory that pairs the stored bytes with an optional
 * sample. Readers take the samples, while pruning copies the bytes, so a kept line is not
 * reformatted. A prune has to take the lock, read, check completeness and only then replace the
 * file.
 */
#include "background/disk_samples.h"

#include <fcntl.h>

#include <cerrno>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "state/files.h"
#include "state/jsonl.h"
#include "state/strict_json.h"

namespace sorvane::app::background {

std::uint64_t used_bytes(const DiskSample& sample) {
  // The subtraction is unsigned: total 100 with free 150 would wrap to a huge number instead of
  // going below zero.
  return sample.free > sample.total ? 0 : sample.total - sample.free;
}

std::string disk_samples_path(const std::string& data_dir) { return join_path(data_dir, "disk.jsonl"); }
std::string disk_samples_temp_path(const std::string& data_dir) { return join_path(data_dir, "disk.jsonl.tmp"); }

std::string write_disk_sample(const DiskSample& s) {
  return fmt::format(R"({{"ts":{},"total":{},"free":{}}})", s.ts, s.total, s.free);
}

namespace {

// Reads one sample object. nlohmann's DOM keeps the last of two equal keys
// silently; events let a repeated key refuse the line instead.
class SampleSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<DiskSample> result() const {
    // The optionals tell a missing key from a stored 0, so {"ts":1,"total":5} parses as JSON but
    // yields no sample.
    if (!ok_ || !ts_ || !total_ || !free_) return std::nullopt;
    return DiskSample{*ts_, *total_, *free_};
  }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  // Besides 1.5, this receives 1e3 and whole numbers too large for 64 bits, so none of them is
  // rounded into a sample field.
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool number_integer(number_integer_t v) override {
    if (depth_ != 1) return scalar();
    if (key_ == Key::ts) return store(ts_, v);
    if (key_ == Key::total || key_ == Key::free) {
      // The parser sends numbers with a minus sign here and the rest to number_unsigned, so a
      // negative ts is kept while a total of -5 refuses the line.
      if (v < 0) return fail();
      return store(key_ == Key::total ? total_ : free_, static_cast<std::uint64_t>(v));
    }
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (depth_ != 1) return scalar();
    if (key_ == Key::ts) {
      // Above the signed maximum the cast below would come out negative and date the sample far in
      // the past.
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fail();
      return store(ts_, static_cast<std::int64_t>(v));
    }
    if (key_ == Key::total) return store(total_, v);
    if (key_ == Key::free) return store(free_, v);
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0 && seen_root_) return fail();
    // depth_ counts the containers already open, so the test comes before the increment and at
    // most kMaxJsonDepth can be open at once.
    if (too_deep()) return fail();
    if (depth_ == 1 && key_ != Key::other) return fail();
    seen_root_ = true;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0 || key_ != Key::other) return fail();
    if (too_deep()) return fail();
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Keys of nested objects leave key_ on the outer key, so in {"x":{"ts":1},"ts":2} the inner ts
    // is ignored and the outer 2 is not a repeat.
    if (depth_ != 1) return true;
    key_ = k == "ts" ? Key::ts : k == "total" ? Key::total : k == "free" ? Key::free : Key::other;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

 private:
  enum class Key { other, ts, total, free };

  // Deep nesting under another key is refused as in every other document.
  bool too_deep() const { return static_cast<std::size_t>(depth_) >= state::kMaxJsonDepth; }
  // A value that is not a whole number: fine under other keys, wrong for ours.
  bool scalar() {
    if (depth_ == 0) return fail();
    if (depth_ == 1 && key_ != Key::other) return fail();
    return true;
  }
  template <class T>
  bool store(std::optional<T>& slot, T v) {
    if (slot) return fail();  // repeated key
    slot = v;
    return true;
  }
  bool fail() {
    ok_ = false;
    return false;
  }

  bool ok_ = true;
  bool seen_root_ = false;
  int depth_ = 0;
  Key key_ = Key::other;
  std::optional<std::int64_t> ts_;
  std::optional<std::uint64_t> total_, free_;
};

}  // namespace

std::optional<DiskSample> parse_disk_sample(std::string_view line) {
  SampleSax sax;
  bool parsed = false;
  try {
    // strict: nothing but white space may follow the value.
    parsed = nlohmann::json::sax_parse(line.begin(), line.end(), &sax, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!parsed) return std::nullopt;
  return sax.result();
}

std::vector<DiskSample> DiskHistory::samples() const {
  std::vector<DiskSample> out;
  out.reserve(lines.size());
  for (const auto& line : lines)
    if (line.sample) out.push_back(*line.sample);
  return out;
}

DiskHistory read_disk_history(const std::string& path) {
  DiskHistory history;
  history.complete = state::for_each_text_line(path, state::kDiskHistoryMaxBytes, [&history](const state::TextLine& line) {
    // A carriage return comes as a flag beside the text; it is put back so that a prune writes the
    // line as it was stored.
    std::string bytes(line.text);
    if (line.cr) bytes += '\r';
    history.lines.push_back({std::move(bytes), parse_disk_sample(line.text)});
  });
  return history;
}

std::string pruned_disk_lines(const DiskHistory& history, std::int64_t cutoff) {
  std::string kept;
  for (const DiskHistoryLine& l : history.lines) {
    if (!l.sample || l.sample->ts < cutoff) continue;
    kept += l.bytes;
    kept += '\n';
  }
  return kept;
}

std::optional<OsError> prune_disk_history(const std::string& data_dir, std::int64_t cutoff) {
  const std::string path = disk_samples_path(data_dir);
  // Held until the copy is renamed over the file: a sample appended by
  // another process meanwhile is read here, or waits and lands in the copy.
  const Fd held = state::open_locked(path, O_RDONLY);
  if (!held.ok()) return OsError::last();
  const DiskHistory history = read_disk_history(path);
  // Must come before the write: a partial history would replace the file and drop lines that were
  // not read. A read error is reported as EFBIG too.
  if (!history.complete) return OsError{EFBIG};
  return state::write_replacing(path, disk_samples_temp_path(data_dir), pruned_disk_lines(history, cutoff));
}

std::vector<DiskSample> read_disk_samples(const std::string& data_dir) {
  // The complete flag is dropped here, so callers cannot tell a shortened history from a whole
  // one.
  return read_disk_history(disk_samples_path(data_dir)).samples();
}

}  // namespace sorvane::app::background
