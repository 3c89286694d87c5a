#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "records/model/item.h"
#include "velmo/api/client.h"

namespace qx::api {

// Sends usage reports from one background thread, in batches, and forgets those that fail. The thread keeps the
// reporter alive, so it may outlive the resource. Safe from any thread.
class UsageReporter : public std::enable_shared_from_this<UsageReporter> {
 public:
  explicit UsageReporter(Client client) : client_(std::move(client)) {}

  void SetHTTPClient(http::Client client);

  void Record(std::vector<model::ItemUsage> reports);
  void SetBuffering(bool buffering);

  // Sends what is buffered, waits at most that long, and drops the rest.
  void Drain(time::Duration timeout);

  // On the caller's thread.
  Status Send(const task::Context& context, const std::vector<model::ItemUsage>& reports);

 private:
  void flush();  // with the lock held
  std::vector<model::ItemUsage> nextBatch();

  const Client client_;

  std::mutex mutex_;
  std::condition_variable idle_;
  http::Client http_;
  std::deque<model::ItemUsage> buffer_;
  bool buffering_ = false;
  bool sending_ = false;
  bool draining_ = false;
};

}  // namespace qx::api
