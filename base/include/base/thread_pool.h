#pragma once
// A fixed-size pool of named threads ("sorvane-git-0", ...). Used where a
// stable, recognisable thread identity matters; data-parallel work goes to
// oneTBB instead.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/result.h"

namespace sorvane {

class ThreadPool {
 public:
  // Starts `threads` threads named prefix + index. Fails with the system's
  // message when a thread cannot be started (the ones already started are
  // stopped again).
  static Result<std::unique_ptr<ThreadPool>, std::string> create(const std::string& name_prefix,
                                                                std::size_t threads);
  ~ThreadPool();  // runs what is queued, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  std::size_t size() const { return threads_.size(); }

  // Queues a job. Its exceptions reach the caller through the future.
  template <class F>
  auto submit(F&& f) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto fut = task->get_future();
    enqueue([task] { (*task)(); });
    return fut;
  }

  // The default size of the git pool: git_threads_for(available_cpus()).
  static std::size_t default_git_threads();
  // min(cpus, 8), or 4 when the count is unknown (0).
  static std::size_t git_threads_for(std::size_t cpus);
  // The CPUs this process may run on (its affinity mask, which taskset,
  // cgroup cpusets and container limits narrow), not the machine's count;
  // 0 when it cannot be told.
  static std::size_t available_cpus();

 private:
  ThreadPool() = default;
  void enqueue(std::function<void()> job);
  void worker();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace sorvane
