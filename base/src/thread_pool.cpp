/*
 * Runs queued jobs on a fixed set of named threads and works out how many threads git work should
 * get. enqueue() appends under mu_ and wakes one worker, which takes jobs from the front.
 * Destroying the pool lets the workers empty the queue before they are joined.
 */
#include "base/thread_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace sorvane {

Result<std::unique_ptr<ThreadPool>, std::string> ThreadPool::create(const std::string& prefix,
                                                                   std::size_t n) {
  std::unique_ptr<ThreadPool> pool(new ThreadPool());
  try {
    for (std::size_t i = 0; i < n; ++i) {
      // The thread keeps the raw address, which stays the same when the unique_ptr is moved out to
      // the caller.
      pool->threads_.emplace_back([p = pool.get()] { p->worker(); });
      // Linux limits thread names to 15 bytes.
      const std::string name = (prefix + std::to_string(i)).substr(0, 15);
      pthread_setname_np(pool->threads_.back().native_handle(), name.c_str());
    }
  } catch (const std::system_error& e) {
    return fail(std::string(e.what()));  // the destructor joins what started
  }
  return pool;
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void ThreadPool::worker() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, so jobs can run in parallel and may enqueue more. An exception that
    // left job() would end the process.
    job();
  }
}

// An unknown count, given as 0, gets 4 threads; otherwise there is one per CPU up to 8, so 16 CPUs
// give 8.
std::size_t ThreadPool::git_threads_for(std::size_t cpus) { return cpus == 0 ? 4 : std::min<std::size_t>(cpus, 8); }

std::size_t ThreadPool::available_cpus() {
  // The mask must be as large as the kernel's, which may exceed the fixed
  // cpu_set_t on big machines: grow it while the kernel says EINVAL.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int rc = ::sched_getaffinity(0, size, set);
    const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    // Saved before CPU_FREE, which may change errno.
    const int error = errno;
    CPU_FREE(set);
    if (rc == 0) return static_cast<std::size_t>(count);
    if (error != EINVAL) return 0;
  }
  return 0;
}

std::size_t ThreadPool::default_git_threads() { return git_threads_for(available_cpus()); }

}  // namespace sorvane
