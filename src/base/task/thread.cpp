#include "base/task/thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <utility>

namespace qx::task {
namespace {

// What a thread's stack may take, as under the usual limit. std::thread takes the size from the default attributes,
// which otherwise follow the limit on the main thread's stack: 64 KiB under `ulimit -s 64`, too little for a TLS
// handshake, and a gigabyte a thread under a limit of one.
constexpr size_t kStackSize = 8 << 20;

void sizeStacks() {
  static const bool sized = [] {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool set =
        pthread_attr_setstacksize(&attributes, kStackSize) == 0 && pthread_setattr_default_np(&attributes) == 0;
    pthread_attr_destroy(&attributes);
    return set;
  }();
  static_cast<void>(sized);
}

}  // namespace

std::thread StartThread(std::function<void()> work, int alsoAvoid) {
  sizeStacks();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  cpu_set_t away;
  bool moves = false;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    away = allowed;
    for (const int avoided : {sched_getcpu(), alsoAvoid}) {
      if (avoided < 0 || avoided >= CPU_SETSIZE || !CPU_ISSET(avoided, &away) || CPU_COUNT(&away) < 2) continue;
      CPU_CLR(avoided, &away);
      moves = true;
    }
  }
  // The thread takes back the whole set only once it has been moved, or the move could come after and stay.
  auto placed = std::make_shared<std::atomic<bool>>(!moves);
  std::thread thread([work = std::move(work), placed, allowed, moves]() mutable {
    if (moves) {
      placed->wait(false);
      sched_setaffinity(0, sizeof allowed, &allowed);
    }
    std::exchange(work, nullptr)();
  });
  if (moves) {
    pthread_setaffinity_np(thread.native_handle(), sizeof away, &away);
    placed->store(true);
    placed->notify_one();
  }
  return thread;
}

}  // namespace qx::task
