#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "platform/http/client.h"

// The SCIM 2.0 bridge that manages the users of an account with automated provisioning.
namespace qx::scim {

struct User {
  std::string ID;
  std::string Name;
  std::string Email;
};

// Any status but the expected one is a failure, other 2xx statuses included.
class Client {
 public:
  Client(std::string_view baseURL, std::string token, http::Client http);

  Result<User> Create(std::string_view name, std::string_view email, std::string_view language) const;

  // The bridge knows users by their Torvane ID.
  Status Suspend(std::string_view userID) const { return setActive("suspend", userID, false); }
  Status Reactivate(std::string_view userID) const { return setActive("reactivate", userID, true); }

 private:
  Status setActive(std::string_view action, std::string_view userID, bool active) const;
  Result<http::Response> send(std::string method, std::string_view path, std::string body) const;

  std::string baseURL_;
  std::string token_;
  http::Client http_;
};

}  // namespace qx::scim
