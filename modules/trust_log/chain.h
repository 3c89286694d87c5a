#pragma once

#include <string>
#include <string_view>

#include "runtime/json.h"

namespace qx::trustlog {

// What follows from the entries of one account's log that have been checked so far.
class Chain {
 public:
  Chain() = default;

  // Resumes from a bookmark, or starts before the first entry when that is null.
  Chain(std::string_view account, const json::Value& bookmark);

  json::Value Bookmark() const;

  uint64_t Length() const { return length_; }
  bool EndsWith(std::string_view entry) const;

  // Null when the log holds none for that key.
  const json::Value& UnlockKeyVerifier(std::string_view kid) const { return verifiers_[kid]; }

  // The entry that would come next.
  Result<std::string> Sign(std::string_view author, const json::Value& signingKey, const json::Value& actions) const;

  // Refuses an entry that does not follow the last, is badly signed, or is signed with another key than the one that
  // the log knows for its author. An author of whom it knows nothing yet is held to this key from now on.
  Status Append(std::string_view entry);

 private:
  void apply(const json::Value& action);

  std::string account_;
  uint64_t length_ = 0;
  std::string lastHash_;
  json::Value identities_;  // by user: the hash of their signing key, or "" once they are removed
  json::Value verifiers_;   // by key ID
};

json::Value PublicHalf(const json::Value& signingKey);

}  // namespace qx::trustlog
