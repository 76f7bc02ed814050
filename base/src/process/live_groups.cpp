#include "base/process/live_groups.h"

#include <sched.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstring>

namespace sorvane::process::live_groups {
namespace {

// More places than children can run at once: the git pool, the gh pool and
// one tool per detector thread stay far below it.
constexpr int kSlots = 1024;

// A place holds a group id (> 0) or one of these.
constexpr pid_t kFree = 0;
constexpr pid_t kStarting = -1;  // taken; the child is being started
constexpr pid_t kKilling = -2;   // kill_all() is signalling the group
constexpr pid_t kKilled = -3;    // kill_all() is done with it

std::atomic<pid_t> g_slots[kSlots];
std::atomic<bool> g_closing{false};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler reads these; they must not take a lock");

void pause_briefly() noexcept {
  const timespec ms{0, 1'000'000};
  ::nanosleep(&ms, nullptr);
}

}  // namespace

Entry::Entry() {
  sigset_t all;
  sigfillset(&all);
  masked_ = ::pthread_sigmask(SIG_BLOCK, &all, &old_mask_) == 0;
  for (int i = 0; i < kSlots; ++i) {
    pid_t expected = kFree;
    if (g_slots[i].compare_exchange_strong(expected, kStarting)) {
      slot_ = i;
      break;
    }
  }
  // Checked after taking the place: kill_all() sets the flag before it looks
  // at the places, so either it sees ours or we see its flag.
  if (g_closing.load()) {
    closing_ = true;
    if (slot_ >= 0) g_slots[slot_].store(kFree);
    slot_ = -1;
  }
}

Entry::~Entry() {
  if (!published_ && slot_ >= 0) g_slots[slot_].store(kFree);
  if (masked_) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

int Entry::publish(pid_t group) {
  published_ = true;
  if (slot_ >= 0) g_slots[slot_].store(group);
  if (masked_) {
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    masked_ = false;
  }
  return slot_;
}

void leave(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  for (;;) {
    pid_t v = g_slots[slot].load();
    if (v > 0 && g_slots[slot].compare_exchange_strong(v, kFree)) return;
    if (v == kKilled || v == kFree) {
      g_slots[slot].store(kFree);
      return;
    }
    // kKilling: the handler on another thread is about to signal this group;
    // reaping now could let the id be reused under it.
    ::sched_yield();
  }
}

void kill_all() noexcept {
  g_closing.store(true);
  for (auto& slot : g_slots) {
    // A child being started is published within moments; wait for it, but
    // never for long: the process is ending either way.
    for (int waited = 0; waited < 2000; ++waited) {
      pid_t v = slot.load();
      if (v == kStarting) {
        pause_briefly();
        continue;
      }
      if (v > 0 && slot.compare_exchange_strong(v, kKilling)) {
        ::kill(-v, SIGKILL);
        ::kill(v, SIGKILL);
        slot.store(kKilled);
      }
      break;
    }
  }
}

}  // namespace sorvane::process::live_groups
