#pragma once
// One started child process with its pipes. Starting, waiting and killing are
// separate steps because the runners order them differently; what they share
// is fixed here:
// - posix_spawn with an explicit environment, every signal disposition reset
//   to default and an empty signal mask in the child;
// - stdin is /dev/null unless input is given (a writer thread feeds it);
// - captured streams are read by reader threads that poll, so they can always
//   be told to stop: a grandchild holding a pipe open never blocks us;
// - waiting never reaps: the child stays a zombie until reap(), so its process
//   id and group id cannot be reused while kill() may still signal them;
// - a child in a group of its own is listed among the live groups (see
//   live_groups.h) from its start until its reaping, so an interrupt can end
//   it with everything it started;
// - a child may ask to be signalled when the thread that started it ends
//   (PR_SET_PDEATHSIG), so it does not outlive a parent that was killed.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/process/deadline.h"
#include "base/result.h"

namespace sorvane::process {

enum class Output { Discard, Capture };
enum class Group { Inherit, Own };  // Own: the child leads a new process group
enum class Stream { Out, Err };

struct Command {
  std::string program;              // absolute path, also argument zero
  std::vector<std::string> args;    // after argument zero
  std::vector<std::string> envp;    // "NAME=VALUE", exactly what the child gets
  std::optional<std::string> cwd;   // inherited when absent
  std::optional<std::string> input; // written to stdin, which is then closed
  Output out = Output::Capture;
  Output err = Output::Discard;
  Group group = Group::Inherit;
  // With a captured stderr: each chunk goes here, on the reader thread, as it
  // arrives, instead of being kept for take_output (which then gives "").
  std::function<void(std::string_view)> err_sink;
  // Sent to the child when the thread that started it ends, which includes
  // the end of this whole process, however it ends; 0 for none. The kernel
  // sends it when that thread ends, not the process: start such a child
  // from a thread that waits for it. posix_spawn cannot ask for it, so such
  // a child is started with fork and exec.
  int parent_death_signal = 0;
};

struct ExitStatus {
  bool exited = false;  // ended through exit, not a signal
  int code = 0;         // exit code when exited
  int signal = 0;       // the ending signal otherwise
  bool success() const { return exited && code == 0; }
};

enum class WaitEnd { Ended, Deadline, Failed };

struct WaitResult {
  WaitEnd end = WaitEnd::Failed;
  ExitStatus status;  // when Ended
  OsError error;      // when Failed
};

class Child {
 public:
  // One attempt. A failure leaves nothing running.
  static Result<Child, OsError> spawn(const Command& cmd);

  Child(Child&&) noexcept;
  Child& operator=(Child&&) = delete;
  // Kills the child if it still runs, reaps it, stops and joins every thread.
  ~Child();

  pid_t pid() const;

  // Waits until the child ends or the deadline passes; does not reap.
  WaitResult wait_until(Clock::time_point deadline);
  // Blocks until the child has ended (after kill()); does not reap.
  void wait_ended();
  // SIGKILL to the whole group when the child leads one, then to the child.
  // Errors are ignored; after reap() it does nothing.
  void kill();
  // The real reap. Call once all signalling is done.
  void reap();

  // True when the stream's reader reached the end of the pipe (or a read
  // error) by the deadline. Nothing is collected for a discarded stream: true.
  bool wait_output(Stream s, Clock::time_point deadline);
  // Stops that reader and returns what it read so far.
  std::string take_output(Stream s);
  // Stops the input writer, if any (the child is gone or no longer counts).
  void stop_input();

  struct State;

 private:
  explicit Child(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// A start that fails with ETXTBSY (the program file is still open for
// writing, typically while it is being installed) is tried again after
// `pause`, `attempts` times in all; any other error returns at once. With
// PauseAfterLast::Yes a last pause follows a last busy failure.
enum class PauseAfterLast { No, Yes };
Result<Child, OsError> spawn_retrying_busy(const Command& cmd, int attempts, Clock::duration pause,
                                           PauseAfterLast last = PauseAfterLast::No);

}  // namespace sorvane::process
