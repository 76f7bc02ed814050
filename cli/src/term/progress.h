#pragma once
// What a long run is doing: a spinner line on a terminal, or one compact
// JSON event per line on stderr for programs. Standard output is never
// touched here.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "options.h"
#include "sorvane/model.h"
#include "sorvane/progress.h"
#include "term/ui.h"

namespace sorvane::cli::term {

std::string phase_label(Phase phase, std::string_view roots_label);

// The JSON progress event stream.
class JsonProgress {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Clock = std::function<Instant()>;
  using Sink = std::function<void(std::string_view line)>;

  // Events go to stderr, each line whole under the stderr lock.
  static void stderr_sink(std::string_view line);

  explicit JsonProgress(std::string roots_label, Clock clock = &std::chrono::steady_clock::now,
                        Sink sink = &JsonProgress::stderr_sink);

  void start(Phase phase, std::optional<std::uint64_t> total) const;
  void advance(std::uint64_t n) const;
  void finish(Phase phase) const;
  void detector_finished(std::string_view id, Category category, std::uint64_t count,
                         const std::optional<std::string>& error) const;
  void detector_findings(std::string_view id, Category category, const std::vector<Finding>& findings) const;
  void message(std::string_view text) const;
  void warning(std::string_view text) const;
  void plan(std::uint64_t items, std::uint64_t bytes) const;
  void item(std::uint64_t index, std::uint64_t total, std::string_view id, const Json& result) const;
  // Adds `type`, `event` and `elapsed_ms` and writes the line.
  void emit(std::string_view event, Json keys) const;

 private:
  struct PhaseState {
    Phase phase;
    std::optional<std::uint64_t> total;
    std::uint64_t count = 0;
    std::uint64_t sent = 0;
    Instant since;
  };

  std::string label_;
  Clock clock_;
  Sink sink_;
  Instant origin_;
  mutable std::mutex mu_;
  mutable std::vector<PhaseState> phases_;  // in start order
};

// One spinner line on stderr, redrawn by its own tick every 80 ms. The line
// is cut to the terminal's width before it is painted, so it never wraps
// (a wrapped line would be left behind by every redraw), and it is erased
// by overwriting it with blanks, so with colour off no escape byte is written.
class Spinner {
 public:
  explicit Spinner(const Painter& painter);
  ~Spinner();
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  void set_message(std::string text);
  void start_phase(std::string label, std::optional<std::uint64_t> total);
  void advance(std::uint64_t n);
  // Clears the line, writes `text`, and draws the line again below it.
  void print_above(std::string_view text);
  // Stops the tick and erases the line. Idempotent.
  void finish_and_clear();

  // The line for the given frame, cut to `columns` (the last column stays
  // free), painted, without cursor control.
  std::string render(std::size_t frame, std::size_t columns) const;

 private:
  void tick();
  void draw_locked();
  // Carriage return and blanks over the last drawn line; caller holds mu_.
  std::string erase_locked();
  Line line(std::size_t frame) const;

  Painter painter_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::string message_ = "Starting";
  std::string label_;
  bool has_phase_ = false;
  std::optional<std::uint64_t> length_;
  std::uint64_t position_ = 0;
  std::size_t frame_ = 0;
  std::size_t drawn_width_ = 0;  // characters of the line on screen
  bool done_ = false;
  std::thread thread_;
};

class Reporter final : public Progress {
 public:
  // Nothing for `off` and for `auto` without a terminal on stderr. The
  // spinner paints as the stderr painter does (--no-color, NO_COLOR, TERM).
  static std::unique_ptr<Reporter> create(ProgressMode mode, std::string roots_label,
                                          const Painter& stderr_painter);
  static std::unique_ptr<Reporter> with_json(std::unique_ptr<JsonProgress> json);

  void start(Phase phase, std::optional<std::uint64_t> total) const override;
  void advance(std::uint64_t n) const override;
  void finish(Phase phase) const override;
  void detector_finished(std::string_view id, Category category, std::uint64_t count,
                         const std::optional<std::string>& error) const override;
  void detector_findings(std::string_view id, Category category,
                         const std::vector<Finding>& findings) const override;

  void set_message(std::string text) const;
  // Finishes the spinner and erases its line; nothing for the JSON form.
  void finish_and_clear() const;
  // The JSON writer, for `clean`'s plan and item events; null for a spinner.
  const JsonProgress* json() const { return json_.get(); }

  // A warning: a "warning" event in the JSON form, else a "warning:" line.
  static void warn(const Reporter* reporter, const Painter& stderr_painter, std::string_view text);
  static std::string warning_line(const Painter& painter, std::string_view text);

 private:
  Reporter(std::string label) : label_(std::move(label)) {}

  std::string label_;
  std::unique_ptr<JsonProgress> json_;
  std::unique_ptr<Spinner> spinner_;
};

// The core's sink when there is no reporter.
const Progress& progress_sink(const Reporter* reporter);

}  // namespace sorvane::cli::term
