#pragma once

#include <string>

#include "base/result/result.h"

namespace qx::model {
struct Group;
struct User;
struct Vault;
struct VaultItemResponse;
}  // namespace qx::model

namespace qx::request {

// The one object that a route fetches by its ID. A sealed reply proves only that the service sent it once: a proxy that
// sees the traffic could answer with another object's reply, or with an older one of the same object.
struct ObjectID {
  std::string UUID;
  std::string VaultUUID;  // that of an item, or of the vault itself; empty for other objects
};

// A reply that is older than a version which this process knows. A read from a lagging replica asks again.
struct OlderReplyError : ErrorDetail {
  explicit OlderReplyError(std::string text) : Text(std::move(text)) {}
  std::string Message() const override { return Text; }

  std::string Text;
};

// Whether the reply is the object asked for, and no older than the versions known to this process (see consistency.h).
Status CheckObject(const model::VaultItemResponse& reply, const ObjectID& asked);
Status CheckObject(const model::Vault& reply, const ObjectID& asked);
Status CheckObject(const model::User& reply, const ObjectID& asked);
Status CheckObject(const model::Group& reply, const ObjectID& asked);

}  // namespace qx::request
