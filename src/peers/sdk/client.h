#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json/record.h"

namespace qx::sdk {

class Core;
struct ClientConfig;
class EnvironmentsAPI;
class GroupsAPI;
class ItemsAPI;
class SecretsAPI;
class VaultsAPI;

// Told that the service refused the session. True when there will be a new one, and so the operation is worth
// repeating.
using RenewSession = std::function<bool()>;

// The typed client of the SDK core. Copies are safe from any thread and share one ID, which the last of them gives
// back. To use a group of operations, include its header. The core that qx carries answers only those on Environments.
class Client {
 public:
  static Result<Client> Create(std::shared_ptr<Core> core, const ClientConfig& config, RenewSession renew = {});

  EnvironmentsAPI Environments() const;
  GroupsAPI Groups() const;
  ItemsAPI Items() const;
  SecretsAPI Secrets() const;
  VaultsAPI Vaults() const;

  // Without a result type, the core's output is not looked at.
  template <class Reply = void>
  Result<Reply> Invoke(std::string_view name, const json::Object& parameters = {}) const {
    [[maybe_unused]] const std::string output = QX_TRY(invoke(name, parameters));
    if constexpr (std::is_void_v<Reply>) {
      return {};
    } else {
      return json::Decode<Reply>(output);
    }
  }

 private:
  class InnerClient;
  explicit Client(std::shared_ptr<const InnerClient> inner) : inner_(std::move(inner)) {}

  Result<std::string> invoke(std::string_view name, const json::Object& parameters) const;

  std::shared_ptr<const InnerClient> inner_;
};

// A client of the process's core.
Result<Client> NewClient(const ClientConfig& config, RenewSession renew = {});

// The same, once the core has a way to the session.
Result<Client> NewClientWithInjectedSession(const ClientConfig& config, RenewSession renew = {});

// How the SDK introduces itself when it is given no user agent.
ClientConfig NewDefaultConfig();

// The base of a group of operations.
class Operations {
 public:
  explicit Operations(Client client) : client_(std::move(client)) {}

 protected:
  Client client_;
};

}  // namespace qx::sdk
