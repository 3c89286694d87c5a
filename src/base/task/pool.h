#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/result/result.h"

namespace qx::task {

// The bounds for work that waits on the network, and for work that computes.
inline constexpr size_t kRequestWorkers = 30;
size_t CoreCount();

// Calls work(0) to work(count - 1) on at most that many threads, and waits for them. The caller is one of the threads,
// and does work(0) itself, and the process has a fixed allowance of others, so nested calls neither deadlock nor
// multiply. After a failure no further index is started; the result is the failure with the lowest index. An exception
// from the work on the caller's thread leaves once the other threads are done.
Status ForEach(size_t count, size_t workers, const std::function<Status(size_t)>& work);

// ForEach over the inputs, collecting what the work gives in their order.
template <class Inputs, class Work>
auto Map(const Inputs& inputs, size_t workers, const Work& work)
    -> Result<std::vector<std::remove_cvref_t<decltype(*work(inputs[0]))>>> {
  using Output = std::remove_cvref_t<decltype(*work(inputs[0]))>;
  std::vector<std::optional<Output>> slots(inputs.size());
  QX_TRY(ForEach(inputs.size(), workers, [&](size_t index) -> Status {
    slots[index].emplace(QX_TRY(work(inputs[index])));
    return {};
  }));
  std::vector<Output> outputs;
  outputs.reserve(slots.size());
  for (std::optional<Output>& slot : slots) outputs.push_back(std::move(*slot));
  return outputs;
}

}  // namespace qx::task
