#include "base/log/log.h"
#include "core/errors/errors.h"
#include "security/random/random.h"
#include "velmo/request/jitter.h"
#include "velmo/request/request.h"

namespace qx::request {
namespace {

constexpr int kMaxDeadlockRetries = 5;
constexpr time::Duration kMaxDeadlockTime = 5s;
constexpr int kMaxReplicaRetries = 6;
constexpr time::Duration kMaxReplicaTime = 30s;

// Doubles from about half a second, and is stretched at random by up to 99 percent.
time::Duration replicaBackOff(int retry) { return 20ms + 250ms * (1 << retry) * (100 + random::Intn(100)) / 100; }

}  // namespace

Status Request::DoEncryptedWithRetry(Out out) {
  const time::Time start = Clock->Now();
  for (int retry = 1;; ++retry) {
    const Status status = DoEncrypted(out);
    if (!errors::Is(status, errors::kDeadlock)) return status;
    if (retry > kMaxDeadlockRetries || Clock->Now() - start > kMaxDeadlockTime) {
      return Fail("failed to retry request - number of retries ({}) exceeds max ({}) or max retry duration exceeded",
                  retry, kMaxDeadlockRetries);
    }
    Clock->Sleep(1s + Jitter{.MaxMilliseconds = 1000}.Duration());
    Reset();
  }
}

Status Request::readConsistently(Out out, const uint32_t* contentVersion, const Freshness& freshness) {
  const time::Time start = Clock->Now();
  if (!freshness.ShouldUseReadReplica(start)) return DoEncrypted(out);

  http::Headers headers = {{kDataConsistencyHeader, kEventualConsistency}};
  for (int retry = 1;; ++retry) {
    // One object older than a version known here is no answer; a listing may lag.
    const Status read = DoEncrypted(out, headers);
    const bool older = !read.ok() && read.error().As<OlderReplyError>() != nullptr;
    if (!read.ok() && !older) return read;
    if (read.ok() &&
        (contentVersion == nullptr || freshness.IsConsistentWithLocalData(*contentVersion, Clock->Now()))) {
      return {};
    }
    if (retry > kMaxReplicaRetries || Clock->Now() - start > kMaxReplicaTime) {
      if (older) return read;
      log::Warn("Local changes are not consistent with results returned from Torvane server");
      return {};
    }
    headers.Set(kRetryReasonHeader, "inconsistent-read");
    Clock->Sleep(replicaBackOff(retry));
    Reset();
  }
}

}  // namespace qx::request
