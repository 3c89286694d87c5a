#include "base/task/pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

  // A helper may have failed before the caller got here, and then no further index starts.
  void DoFirst() {
    if (count_ > 0 && !stopped_) run(0);
  }

  void Drain() {
    for (size_t index = next_++; index < count_; index = next_++) run(index);
  }

  bool Drained() const { return next_ >= count_; }
  void Stop() {
    stopped_ = true;
    next_ = count_;
  }
  Status Outcome() const { return outcome_; }

  // The batch lives until the last helper has left it.
  void Enter() {
    const std::lock_guard lock(mutex_);
    ++helpers_;
  }

  void Leave() {
    const std::lock_guard lock(mutex_);
    if (--helpers_ == 0) left_.notify_all();
  }

  void AwaitHelpers() {
    std::unique_lock lock(mutex_);
    left_.wait(lock, [&] { return helpers_ == 0; });
  }

 private:
  void run(size_t index) {
    if (const Status status = work_(index); !status) fail(index, status);
  }

  void fail(size_t index, const Status& status) {
    Stop();
    const std::lock_guard lock(mutex_);
    if (index > failedIndex_) return;
    failedIndex_ = index;
    outcome_ = status;
  }

  const size_t count_;
  const std::function<Status(size_t)>& work_;
  std::atomic<size_t> next_ = 0;
  std::atomic<bool> stopped_ = false;
  std::mutex mutex_;
  size_t failedIndex_ = SIZE_MAX;
  Status outcome_;
  size_t helpers_ = 0;
  std::condition_variable left_;
};

// Each helper starts the next before it drains, so the caller gets to its own work after starting one, not all.
bool startHelper(Batch& batch, size_t more, int callerCPU) {
  if (++threadsInUse <= kThreadAllowance) {
    batch.Enter();
    try {
      StartThread(
          [&batch, more, callerCPU] {
            if (more > 0 && !batch.Drained()) startHelper(batch, more - 1, callerCPU);
            batch.Drain();
            --threadsInUse;
            batch.Leave();
          },
          callerCPU)
          .detach();
      return true;
    } catch (const std::system_error&) {
      batch.Leave();  // the threads that we have can do all of the work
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
  if (const size_t helpers = std::min(count, workers); helpers > 1) startHelper(batch, helpers - 2, sched_getcpu());
  try {
    batch.DoFirst();
    batch.Drain();
  } catch (...) {
    // The helpers use the batch on this stack until they leave it.
    batch.Stop();
    batch.AwaitHelpers();
    throw;
  }
  batch.AwaitHelpers();
  return batch.Outcome();
}

}  // namespace qx::task
