#include "base/task/pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/task/thread.h"

namespace qx::task {
namespace {

constexpr int kThreadAllowance = 64;
constinit std::atomic<int> threadsInUse = 0;

// The indexes of one ForEach, and how they went.
class Batch {
 public:
  Batch(size_t count, const std::function<Status(size_t)>& work) : count_(count), work_(work) {}

  // The caller's thread is already running and warm, so it does the first index, which callers put first for that.
  void TakeFirst() {
    if (count_ > 0) next_ = 1;
  }

  void DoFirst() {
    if (count_ > 0) run(0);
  }

  void Drain() {
    for (size_t index = next_++; index < count_; index = next_++) run(index);
  }

  bool Drained() const { return next_ >= count_; }
  Status Outcome() const { return outcome_; }

 private:
  void run(size_t index) {
    if (const Status status = work_(index); !status) fail(index, status);
  }

  void fail(size_t index, const Status& status) {
    next_ = count_;
    const std::lock_guard lock(mutex_);
    if (index > failedIndex_) return;
    failedIndex_ = index;
    outcome_ = status;
  }

  const size_t count_;
  const std::function<Status(size_t)>& work_;
  std::atomic<size_t> next_ = 0;
  std::mutex mutex_;
  size_t failedIndex_ = SIZE_MAX;
  Status outcome_;
};

bool addThread(std::vector<std::thread>& threads, Batch& batch) {
  if (++threadsInUse <= kThreadAllowance) {
    try {
      threads.push_back(StartThread([&batch] {
        batch.Drain();
        --threadsInUse;
      }));
      return true;
    } catch (const std::system_error&) {
      // The threads that we have can do all of the work.
    }
  }
  --threadsInUse;
  return false;
}

}  // namespace

size_t CoreCount() {
  cpu_set_t allowed;
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(CPU_COUNT(&allowed), 1) : 1;
}

Status ForEach(size_t count, size_t workers, const std::function<Status(size_t)>& work) {
  Batch batch(count, work);
  batch.TakeFirst();
  std::vector<std::thread> threads;
  for (size_t running = 1; running < std::min(count, workers); ++running) {
    if (batch.Drained() || !addThread(threads, batch)) break;
  }
  batch.DoFirst();
  batch.Drain();
  for (std::thread& thread : threads) thread.join();
  return batch.Outcome();
}

}  // namespace qx::task
