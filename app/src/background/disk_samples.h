#pragma once
// One measurement of the home volume (`DiskSample`) and the sample history
// `disk.jsonl` in the data folder: one compact {"ts":..,"total":..,"free":..}
// object per line, oldest first.
//
// Reading never fails: a missing file is an empty history, and a damaged
// line (one that does not parse or is not UTF-8) is skipped, the lines after
// it read as usual. A read error ends the history there, and a file over
// kDiskHistoryMaxBytes is not read at all; the history then says it is
// incomplete, so nobody rewrites the file from it and loses the rest.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"

namespace sorvane::app::background {

struct DiskSample {
  std::int64_t ts = 0;      // Unix seconds
  std::uint64_t total = 0;  // bytes of the volume
  std::uint64_t free = 0;   // bytes available to an unprivileged user
  bool operator==(const DiskSample&) const = default;
};

// total − free, or 0 when free exceeds total.
std::uint64_t used_bytes(const DiskSample& sample);

// "disk.jsonl" and its pruning copy in the data folder.
std::string disk_samples_path(const std::string& data_dir);
std::string disk_samples_temp_path(const std::string& data_dir);

// One line, without its line feed.
std::string write_disk_sample(const DiskSample& sample);
// A JSON object with `ts` (signed 64-bit), `total` and `free` (unsigned
// 64-bit) as whole numbers, keys in any order and each once, other keys
// ignored, white space around it allowed, nothing after it.
std::optional<DiskSample> parse_disk_sample(std::string_view line);

struct DiskHistoryLine {
  std::string bytes;  // the line as stored, without its line feed ("\r" kept)
  std::optional<DiskSample> sample;
};

struct DiskHistory {
  std::vector<DiskHistoryLine> lines;  // the UTF-8 lines, in file order
  // False when a read error ended the reading early or the file was too large.
  bool complete = true;

  std::vector<DiskSample> samples() const;
};

// The file after a prune: the lines of samples taken at `cutoff` or later,
// each as stored with its line feed. Older samples go, and so do damaged
// lines, which would otherwise be carried from one prune to the next.
std::string pruned_disk_lines(const DiskHistory& history, std::int64_t cutoff);

// Rewrites the data folder's history as pruned_disk_lines with `cutoff`,
// from the file as it stands under the appends' lock (state::open_locked),
// which it holds until the copy is renamed over it. An incomplete history
// (EFBIG) is left as it is.
std::optional<OsError> prune_disk_history(const std::string& data_dir, std::int64_t cutoff);

// The whole history at `path`, read through an 8 KiB buffer.
DiskHistory read_disk_history(const std::string& path);

// The samples of the data folder's `disk.jsonl`, in file order.
std::vector<DiskSample> read_disk_samples(const std::string& data_dir);

}  // namespace sorvane::app::background
