/*
 * Buffers reports of item use and posts them from a background task, and decides in ItemAPI
 * whether a read is reported at all. A read calls recordItemUsage, which fills the buffer through
 * Record; flush then starts a task that takes batches with nextBatch until none is left. One mutex
 * guards the buffer and its flags, and is not held while a batch is being sent. The two update
 * methods bypass the buffer and return the outcome of Send.
 */
#include "velmo/api/item_usage.h"

#include <algorithm>
#include <iterator>

#include "base/task/event.h"
#include "state/cache/cache.h"
#include "velmo/api/account.h"
#include "velmo/api/items.h"
#include "velmo/api/network_error.h"
#include "velmo/endpoint/items.h"

namespace qx::api {
namespace {

constexpr size_t kBatchSize = 50;
constexpr time::Duration kSendTimeout = 1s;
constexpr time::Duration kSupportLifetime = 24h;

model::ItemUsage usedNow(std::string_view vaultUUID, std::string_view itemUUID, uint32_t version,
                         std::string_view action) {
  return {.VaultUUID = std::string(vaultUUID),
          .ItemUUID = std::string(itemUUID),
          .UsedAt = time::Time::Now(),
          .UsedVersion = version,
          .Action = std::string(action)};
}

}  // namespace

void UsageReporter::SetHTTPClient(http::Client client) {
  const std::lock_guard lock(mutex_);
  http_ = std::move(client);
}

void UsageReporter::Record(std::vector<model::ItemUsage> reports) {
  const std::lock_guard lock(mutex_);
  std::ranges::move(reports, std::back_inserter(buffer_));
  if (!buffering_) flush();
}

// Turning buffering on does not stop a task that is already sending: nextBatch ignores the flag,
// so that task also takes reports recorded afterwards.
void UsageReporter::SetBuffering(bool buffering) {
  const std::lock_guard lock(mutex_);
  buffering_ = buffering;
  if (!buffering_) flush();
}

void UsageReporter::Drain(time::Duration timeout) {
  std::unique_lock lock(mutex_);
  // Comes before draining_ is set, because flush does nothing while it is. With a timeout of zero
  // the lock is held from here to the clear, so a task started here finds the buffer empty.
  flush();
  draining_ = true;
  if (timeout > 0s) idle_.wait_for(lock, timeout, [this] { return !sending_; });
  buffer_.clear();
  draining_ = false;
}

Status UsageReporter::Send(const task::Context& context, const std::vector<model::ItemUsage>& reports) {
  endpoint::Endpoint route = endpoint::UpdateVaultItemUsage(reports);
  {
    // Only the client is copied under the lock; the request runs without it, so Record does not
    // wait for the network.
    const std::lock_guard lock(mutex_);
    route.Client = http_;
  }
  request::Request call = QX_TRY(AsNetworkError(client_.Bind(std::move(route))));
  call.Context = context;
  return call.DoEncrypted();
}

void UsageReporter::flush() {
  if (buffer_.empty() || sending_ || draining_) return;
  sending_ = true;
  task::Spawn([self = shared_from_this()] {
    for (auto batch = self->nextBatch(); !batch.empty(); batch = self->nextBatch()) {
      Ignore(self->Send(task::Context().WithTimeout(kSendTimeout), batch));
    }
  });
}

// Finding the buffer empty ends the sending, under the same lock, so that no report is left behind unnoticed.
std::vector<model::ItemUsage> UsageReporter::nextBatch() {
  const std::lock_guard lock(mutex_);
  std::vector<model::ItemUsage> batch;
  // 120 buffered reports leave as 50, 50 and 20, and the fourth call returns the empty batch that
  // ends the loop in flush.
  for (; !buffer_.empty() && batch.size() < kBatchSize; buffer_.pop_front())
    batch.push_back(std::move(buffer_.front()));
  if (batch.empty()) {
    sending_ = false;
    idle_.notify_all();
  }
  return batch;
}

Result<bool> ItemAPI::SupportsItemUsage() const {
  if (const std::lock_guard lock(supportMutex_); time::Time::Now() - supportCheckedAt_ <= kSupportLifetime) {
    return supportsItemUsage_;
  }
  // Asked without the lock, so two threads may both ask. A failure returns before the time is
  // stored, so the next call asks again.
  const bool supported = QX_TRY(hub_.Overview())->SupportsItemUsage;

  const std::lock_guard lock(supportMutex_);
  supportCheckedAt_ = time::Time::Now();
  supportsItemUsage_ = supported;
  return supported;
}

void ItemAPI::recordItemUsage(std::string_view vaultUUID, std::span<const model::VaultItem> items) const {
  // A failed support check counts as no support, so the read that led here goes on without a
  // report.
  if (items.empty() || !SupportsItemUsage().value_or(false)) return;
  std::vector<model::ItemUsage> reports;
  for (const model::VaultItem& item : items)
    reports.push_back(usedNow(vaultUUID, item.UUID, item.ItemVersion, "reveal"));
  usage_->Record(std::move(reports));
}

void ItemAPI::StartItemUsageBuffering() const { usage_->SetBuffering(true); }
void ItemAPI::FinishItemUsageBuffering() const { usage_->SetBuffering(false); }
void ItemAPI::WaitForPendingItemUsageReports(time::Duration timeout) const { usage_->Drain(timeout); }

Status ItemAPI::UpdateVaultItemUsage(std::string_view vaultUUID, std::string_view itemUUID, uint32_t itemVersion,
                                     std::string_view action) const {
  return BatchUpdateVaultItemUsage({usedNow(vaultUUID, itemUUID, itemVersion, action)});
}

Status ItemAPI::BatchUpdateVaultItemUsage(const std::vector<model::ItemUsage>& reports) const {
  return usage_->Send({}, reports);
}

}  // namespace qx::api
