/*
 * Ties typed clients to numbered clients inside the SDK core. Creating one registers its
 * configuration with the core and keeps the returned ID in a shared inner object, whose
 * destruction gives the ID back. Operations go through that object, which turns the core's error
 * text into typed errors, and one refused for an expired session may be sent again.
 */
#include "peers/sdk/client.h"

#include <sys/utsname.h>

#include "base/text/unicode.h"
#include "core/settings/version.h"
#include "peers/sdk/core.h"
#include "peers/sdk/errors.h"

namespace qx::sdk {

class Client::InnerClient {
 public:
  InnerClient(uint64_t id, std::shared_ptr<Core> core, RenewSession renew)
      : id_(id), core_(std::move(core)), renew_(std::move(renew)) {}
  // The core is still alive here, as members are destroyed only after this body has run.
  ~InnerClient() { core_->ReleaseClient(id_); }

  Result<std::string> Invoke(std::string_view name, const json::Object& parameters) const {
    Result<std::string> output = core_->Invoke(id_, name, parameters);
    if (!output) return UnmarshalError(output.error().Message());
    return output;
  }

  // The error's type is tested first, so the callback runs for an expired session and nothing
  // else. Without a callback the failure stands.
  bool RenewsAfter(const Error& failure) const { return failure.As<AuthExpiredError>() && renew_ && renew_(); }

 private:
  const uint64_t id_;
  const std::shared_ptr<Core> core_;
  const RenewSession renew_;
};

Result<Client> Client::Create(std::shared_ptr<Core> core, const ClientConfig& config, RenewSession renew) {
  const Result<uint64_t> id = core->InitClient(config);
  if (!id) return Fail("error initializing client: {}", UnmarshalError(id.error().Message()));
  return Client(std::make_shared<InnerClient>(*id, std::move(core), std::move(renew)));
}

// An operation writes at most once, as its last request, so one that was refused has changed nothing.
Result<std::string> Client::invoke(std::string_view name, const json::Object& parameters) const {
  Result<std::string> output = inner_->Invoke(name, parameters);
  // Repeated once at most: a second refusal goes to the caller without asking for yet another
  // session.
  if (!output && inner_->RenewsAfter(output.error())) return inner_->Invoke(name, parameters);
  return output;
}

Result<Client> NewClient(const ClientConfig& config, RenewSession renew) {
  return Client::Create(QX_TRY(GetSharedCore()), config, std::move(renew));
}

Result<Client> NewClientWithInjectedSession(const ClientConfig& config, RenewSession renew) {
  if (IsGetSessionInjected()) return NewClient(config, std::move(renew));
  return Fail(
      "getSessionFunc has not been injected. Call `InitSessionInjection` before calling "
      "`NewClientWithInjectedSession`");
}

ClientConfig NewDefaultConfig() {
  utsname system{};
  uname(&system);
  return {.Language = "C++",
          .SDKVersion = std::string(settings::kVersion),
          .RequestLibraryName = "Beast",
          .SystemOS = text::ToLower(system.sysname),
          .SystemOSVersion = system.release,
          .SystemArch = system.machine};
}

}  // namespace qx::sdk
