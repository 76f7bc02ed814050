/*
 * Shows how a long run is going, on stderr, in one of two forms. A Reporter passes progress calls
 * to a JsonProgress, which emits one JSON object per line, or to a Spinner, whose own thread
 * redraws a single line. Reporter::create picks the form and returns null when nothing is to be
 * shown, so warn and progress_sink accept a null reporter. Each form guards its state with its own
 * mu_. The spinner takes the stderr lock while holding mu_, so code that holds the stderr lock
 * must not call into the spinner.
 */
#include "term/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "base/printable.h"
#include "base/utf8.h"
#include "term/output.h"

namespace sorvane::cli::term {

namespace {

constexpr std::string_view kFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr auto kTick = std::chrono::milliseconds(80);
constexpr auto kAdvanceEvery = std::chrono::milliseconds(100);
constexpr std::size_t kLabelWidth = 28;
constexpr std::size_t kBarWidth = 24;

Json total_json(std::optional<std::uint64_t> total) { return total ? Json(*total) : Json(nullptr); }

// The spinner's room; a terminal that cannot tell its width is taken as 80
// columns, the common default.
std::size_t terminal_columns() {
  winsize ws{};
  if (::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new Phase lacks a label; a value
// outside the enum gives an empty string.
std::string phase_label(Phase phase, std::string_view roots_label) {
  switch (phase) {
    case Phase::Walk:
      return roots_label.empty() ? std::string("Looking for repositories")
                                 : "Looking for repositories in " + std::string(roots_label);
    case Phase::Git: return "Reading git state";
    case Phase::Size: return "Measuring disk usage";
    case Phase::IgnoreCheck: return "Checking ignored artifacts";
    case Phase::Analyze: return "Reading git state and sizes";
    case Phase::Artifacts: return "Measuring project artifacts";
    case Phase::Gh: return "Asking GitHub about squash merges";
  }
  return {};
}

// --- JSON event stream ---

void JsonProgress::stderr_sink(std::string_view line) { to_stderr(line); }

// origin_ is read through the member clock_, since the parameter has been moved from by then. This
// relies on clock_ being declared before origin_.
JsonProgress::JsonProgress(std::string roots_label, Clock clock, Sink sink)
    : label_(std::move(roots_label)), clock_(std::move(clock)), sink_(std::move(sink)), origin_(clock_()) {}

// Callers release mu_ before coming here, so a slow or blocking sink does not hold up threads that
// only count. The three common keys are set last and overwrite any of the same name in `keys`.
void JsonProgress::emit(std::string_view event, Json keys) const {
  if (!keys.is_object()) keys = Json::object();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - origin_).count();
  keys["type"] = "progress";
  keys["event"] = std::string(event);
  // An injected clock may step backwards; clamping keeps the unsigned value from wrapping to a
  // huge number.
  keys["elapsed_ms"] = static_cast<std::uint64_t>(elapsed < 0 ? 0 : elapsed);
  // Indent -1 keeps the object on one line, which the line-based stream needs, and the replace
  // handler turns invalid UTF-8 into a replacement character where the default would throw.
  sink_(keys.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

void JsonProgress::start(Phase phase, std::optional<std::uint64_t> total) const {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Starting a phase again discards its old counters, so phases_ holds at most one entry per
    // phase and finish can stop at its first match.
    std::erase_if(phases_, [phase](const PhaseState& s) { return s.phase == phase; });
    phases_.push_back(PhaseState{phase, total, 0, 0, clock_()});
  }
  emit("phase_start", Json{{"phase", std::string(phase_text(phase))},
                           {"label", lossy_utf8(phase_label(phase, label_))},
                           {"total", total_json(total)}});
}

// Work is credited to the phase started last that is still open. If Walk and then Git are started,
// counts go to Git until it finishes, then to Walk again. With no open phase the count is dropped.
void JsonProgress::advance(std::uint64_t n) const {
  Json keys;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (phases_.empty()) return;
    PhaseState& s = phases_.back();
    s.count += n;
    Instant now = clock_();
    // Limits events to one per 100 ms, counted from the phase start or the last event sent. With
    // advance(3) at 20 ms and advance(2) at 120 ms, only the second call emits, with done 5.
    if (now - s.since < kAdvanceEvery) return;
    s.since = now;
    s.sent = s.count;
    keys = Json{{"phase", std::string(phase_text(s.phase))}, {"done", s.count}, {"total", total_json(s.total)}};
  }
  emit("advance", std::move(keys));
}

void JsonProgress::finish(Phase phase) const {
  std::optional<PhaseState> found;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = phases_.begin(); it != phases_.end(); ++it) {
      if (it->phase != phase) continue;
      found = *it;
      phases_.erase(it);
      break;
    }
  }
  // Reports the count that the rate limit held back, so the last "advance" carries the full total.
  // If 5 was sent and 4 more were counted since, this emits done 9 before "phase_finish". A phase
  // that was not started still gets its "phase_finish".
  if (found && found->count != found->sent)
    emit("advance", Json{{"phase", std::string(phase_text(phase))},
                         {"done", found->count},
                         {"total", total_json(found->total)}});
  emit("phase_finish", Json{{"phase", std::string(phase_text(phase))}});
}

void JsonProgress::detector_finished(std::string_view id, Category category, std::uint64_t count,
                                     const std::optional<std::string>& error) const {
  emit("detector", Json{{"id", lossy_utf8(id)},
                        {"category", std::string(to_text(category))},
                        {"findings", count},
                        {"error", error ? Json(lossy_utf8(*error)) : Json(nullptr)}});
}

void JsonProgress::detector_findings(std::string_view id, Category category,
                                     const std::vector<Finding>& findings) const {
  Json list = Json::array();
  for (const auto& f : findings) list.push_back(to_json(f));
  emit("findings", Json{{"id", lossy_utf8(id)}, {"category", std::string(to_text(category))}, {"findings", list}});
}

void JsonProgress::message(std::string_view text) const { emit("message", Json{{"message", lossy_utf8(text)}}); }

void JsonProgress::warning(std::string_view text) const { emit("warning", Json{{"message", lossy_utf8(text)}}); }

void JsonProgress::plan(std::uint64_t items, std::uint64_t bytes) const {
  emit("plan", Json{{"items", items}, {"bytes", bytes}});
}

void JsonProgress::item(std::uint64_t index, std::uint64_t total, std::string_view id, const Json& result) const {
  emit("item", Json{{"index", index}, {"total", total}, {"id", lossy_utf8(id)}, {"result", result}});
}

// --- spinner ---

Spinner::Spinner(const Painter& painter) : painter_(painter) { thread_ = std::thread([this] { tick(); }); }

// The thread must be joined before the members it uses go away; destroying a joinable std::thread
// would end the program.
Spinner::~Spinner() { finish_and_clear(); }

void Spinner::tick() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!done_) {
    draw_locked();
    // The wait releases mu_, which lets other threads update the state between frames. The
    // predicate ends it at once when done_ is set and ignores spurious wake-ups.
    wake_.wait_for(lock, kTick, [this] { return done_; });
    frame_ = (frame_ + 1) % std::size(kFrames);
  }
}

// Builds one of three layouts: the bare message before any phase, a bar when the total is known,
// or a running folder count when it is not. Reads shared state, so the drawing thread calls it
// with mu_ held.
Line Spinner::line(std::size_t frame) const {
  const TextStyle plain;
  Line l{{{"  ", plain}, {std::string(kFrames[frame % std::size(kFrames)]), style::cyan()}, {" ", plain}}};
  if (!has_phase_) {
    l.parts.emplace_back(message_, plain);
    return l;
  }
  if (length_) {
    // The position is capped at the total so the bar cannot overrun its 24 cells, and a zero total
    // skips the division. At 5 of 12, 5 * 24 / 12 gives 10 filled cells.
    std::size_t filled = *length_ == 0 ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(position_, *length_) *
                                                                         kBarWidth / *length_);
    std::string done_cells, rest;
    for (std::size_t i = 0; i < filled; ++i) done_cells += "━";
    // The half cell takes one place, so 10 filled cells are followed by it and 13 empty ones, 24
    // in all. A full bar has no room for it and leaves `rest` empty.
    if (filled < kBarWidth) {
      rest = "╸";
      for (std::size_t i = filled + 1; i < kBarWidth; ++i) rest += "─";
    }
    TextStyle empty = TextStyle::fg(NamedColor::Blue).with(Effect::Dimmed);
    l.parts.emplace_back(pad_right(label_, kLabelWidth) + " ", plain);
    l.parts.emplace_back(done_cells, style::cyan());
    l.parts.emplace_back(rest, empty);
    l.parts.emplace_back(" " + std::to_string(position_) + "/" + std::to_string(*length_), plain);
    return l;
  }
  l.parts.emplace_back(label_ + " ", plain);
  l.parts.emplace_back(thousands(position_), style::dimmed());
  l.parts.emplace_back(" folders", plain);
  return l;
}

std::string Spinner::render(std::size_t frame, std::size_t columns) const {
  return line(frame).cut(columns > 1 ? columns - 1 : 1).paint(painter_);
}

// Resets the width, so erasing twice in a row writes only carriage returns the second time and
// cannot blank text printed in between.
std::string Spinner::erase_locked() {
  std::string out = "\r" + std::string(drawn_width_, ' ') + "\r";
  drawn_width_ = 0;
  return out;
}

void Spinner::draw_locked() {
  const std::size_t columns = terminal_columns();
  // One column stays free, so 80 columns allow 79 characters; a reported width of 1 still yields a
  // cut of 1 rather than 0.
  const Line cut = line(frame_).cut(columns > 1 ? columns - 1 : 1);
  std::string out = erase_locked() + cut.paint(painter_);
  // Measured on the unpainted line, because colour escapes add bytes but take no room on screen.
  drawn_width_ = cut.width();
  std::lock_guard<std::mutex> err(stderr_lock());
  (void)write_all(2, out);
}

void Spinner::set_message(std::string text) {
  std::lock_guard<std::mutex> lock(mu_);
  message_ = lossy_utf8(text);
  // Within a phase the line shows label_, so a message replaces the phase's label while its count
  // and total stay.
  label_ = message_;
}

void Spinner::start_phase(std::string label, std::optional<std::uint64_t> total) {
  std::lock_guard<std::mutex> lock(mu_);
  has_phase_ = true;
  position_ = 0;
  length_ = total;
  label_ = lossy_utf8(label);
  message_ = label_;
}

void Spinner::advance(std::uint64_t n) {
  std::lock_guard<std::mutex> lock(mu_);
  position_ += n;
}

// `text` should end with a newline; otherwise the redrawn line starts with a carriage return and
// overwrites it.
void Spinner::print_above(std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  {
    const std::string out = erase_locked() + std::string(text);
    std::lock_guard<std::mutex> err(stderr_lock());
    (void)write_all(2, out);
  }
  // After finish_and_clear no thread is left to erase the line, so it is not drawn again.
  if (!done_) draw_locked();
}

void Spinner::finish_and_clear() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (done_) return;
    // Set under mu_ so that tick cannot miss it between testing done_ and going to sleep.
    done_ = true;
  }
  wake_.notify_all();
  // Joined without holding mu_, which tick needs to leave its wait; holding it here would
  // deadlock. The line is erased only after the join, when no further frame can follow.
  if (thread_.joinable()) thread_.join();
  std::string out;
  {
    std::lock_guard<std::mutex> lock(mu_);
    out = erase_locked();
  }
  to_stderr(out);
}

// --- reporter ---

std::unique_ptr<Reporter> Reporter::create(ProgressMode mode, std::string roots_label,
                                           const Painter& stderr_painter) {
  switch (mode) {
    case ProgressMode::Off: return nullptr;
    case ProgressMode::Json: return with_json(std::make_unique<JsonProgress>(roots_label));
    case ProgressMode::Auto: {
      if (!is_terminal(2)) return nullptr;
      // The constructor is private, so std::make_unique cannot reach it.
      std::unique_ptr<Reporter> r(new Reporter(std::move(roots_label)));
      r->spinner_ = std::make_unique<Spinner>(stderr_painter);
      return r;
    }
  }
  return nullptr;
}

std::unique_ptr<Reporter> Reporter::with_json(std::unique_ptr<JsonProgress> json) {
  // The label stays empty because the JSON writer carries its own and only the spinner path reads
  // this one.
  std::unique_ptr<Reporter> r(new Reporter(""));
  r->json_ = std::move(json);
  return r;
}

void Reporter::start(Phase phase, std::optional<std::uint64_t> total) const {
  if (json_) json_->start(phase, total);
  if (spinner_) spinner_->start_phase(phase_label(phase, label_), total);
}

void Reporter::advance(std::uint64_t n) const {
  if (json_) json_->advance(n);
  if (spinner_) spinner_->advance(n);
}

// The spinner has no finish step: the last phase stays on screen until the next start or
// finish_and_clear.
void Reporter::finish(Phase phase) const {
  if (json_) json_->finish(phase);
}

void Reporter::detector_finished(std::string_view id, Category category, std::uint64_t count,
                                 const std::optional<std::string>& error) const {
  if (json_) json_->detector_finished(id, category, count, error);
}

void Reporter::detector_findings(std::string_view id, Category category, const std::vector<Finding>& findings) const {
  if (json_) json_->detector_findings(id, category, findings);
}

void Reporter::set_message(std::string text) const {
  if (json_) json_->message(text);
  if (spinner_) spinner_->set_message(std::move(text));
}

void Reporter::finish_and_clear() const {
  if (spinner_) spinner_->finish_and_clear();
}

std::string Reporter::warning_line(const Painter& painter, std::string_view text) {
  return painter.paint("warning:", style::bold_yellow()) + " " + printable(text) + "\n";
}

// The JSON form gets the text as it is, while the terminal line passes it through printable. With
// a spinner the line must go through print_above, or it would land in the middle of the drawn one.
void Reporter::warn(const Reporter* reporter, const Painter& stderr_painter, std::string_view text) {
  if (reporter && reporter->json_) {
    reporter->json_->warning(text);
    return;
  }
  std::string line = warning_line(stderr_painter, text);
  if (reporter && reporter->spinner_) {
    reporter->spinner_->print_above(line);
    return;
  }
  to_stderr(line);
}

// Gives the core a sink in either case, so it needs no null checks.
const Progress& progress_sink(const Reporter* reporter) {
  if (reporter) return *reporter;
  return NoProgress::instance();
}

}  // namespace sorvane::cli::term
