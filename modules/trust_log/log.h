#pragma once

#include <string>
#include <string_view>

#include "runtime/json.h"
#include "trust_log/chain.h"

namespace qx::trustlog {

// The account's log at the service, as one user reads and extends it.
class Log {
 public:
  // The input of "trustlog_init" or "trustlog_enable".
  explicit Log(const json::Value& config);

  // False when the account keeps no log.
  Result<bool> Open();

  // Checks the entries after the bookmark, and moves it. A log that no longer holds the bookmarked entry is refused.
  Status CatchUp();

  const Chain& Checked() const { return chain_; }

  // How an entry reaches the service, given the chain as it will be once the entry is accepted.
  using Delivery = Result<json::Value>(std::string_view entry, const Chain& next, const json::Value& input);

  // Signs and delivers one entry for the actions, anew when someone else's came first. Gives the service's reply.
  Result<json::Value> Record(const json::Value& actions, Delivery deliver, const json::Value& input = {});

 private:
  Status ensureSigningKey();

  const std::string account_;
  const std::string user_;
  const json::Value symmetricKey_;
  json::Value signingKey_;
  Chain chain_;
};

// The delivery of an entry that accompanies no other change.
Log::Delivery PostEntry;

}  // namespace qx::trustlog
