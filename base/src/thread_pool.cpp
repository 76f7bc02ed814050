#include "base/thread_pool.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

namespace sorvane {

Result<std::unique_ptr<ThreadPool>, std::string> ThreadPool::create(const std::string& prefix,
                                                                   std::size_t n) {
  std::unique_ptr<ThreadPool> pool(new ThreadPool());
  try {
    for (std::size_t i = 0; i < n; ++i) {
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
    job();
  }
}

std::size_t ThreadPool::default_git_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 4 : std::min<std::size_t>(n, 8);
}

}  // namespace sorvane
