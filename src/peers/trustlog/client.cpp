/*
 * Drives the trust log module: each operation encodes its input as a JSON object, calls a function
 * of the module by name and decodes the answer. NewClient and EnableTrustLog each make an instance
 * of the module and start it, and a Client then owns that instance. Sending goes both ways,
 * because the module calls back during the call with the payload to deliver. sendThrough puts the
 * caller's function in the plugin's slot for just that long.
 */
#include "peers/trustlog/client.h"

#include "base/encoding/encoding.h"
#include "base/result/cleanup.h"
#include "peers/modules/images.h"
#include "records/model/user.h"

namespace qx::trustlog {
namespace {

// Optional so that a missing member can be told from false. Validate refuses the missing one, and
// NewClient dereferences Enabled on the strength of that.
struct InitAnswer {
  std::optional<bool> Enabled;

  Status Validate() const { return Enabled ? Status() : Fail("missing pkv_enabled"); }
  static void Describe(auto& self, auto& field) { field("pkv_enabled", self.Enabled); }
};

struct GroupVerifierAnswer {
  std::string Verifier;

  Status Validate() const { return Verifier.empty() ? Fail("missing symmetric_key_verifier") : Status(); }
  static void Describe(auto& self, auto& field) { field("symmetric_key_verifier", self.Verifier); }
};

// Lets an optional hold base64 data, so that FindVerifierAnswer can tell an absent verifier from
// an empty one.
struct Bytes {
  std::string Value;

  Status ReadJSON(json::Reader& reader) {
    Value = QX_TRY(base64::Decode(QX_TRY(reader.ReadString())));
    return {};
  }
  void WriteJSON(json::Writer& writer) const { writer.String(base64::Encode(Value)); }
};

// An absent verifier is a valid answer and means none was found, but an empty one is an error.
struct FindVerifierAnswer {
  std::optional<Bytes> Verifier;

  Status Validate() const {
    return Verifier && Verifier->Value.empty() ? Fail("mak_verifier present but empty") : Status();
  }
  static void Describe(auto& self, auto& field) { field("mak_verifier", self.Verifier); }
};

// Here the verifier must exist, so absent and empty both end as an empty string and fail.
struct GetVerifierAnswer {
  std::string Verifier;

  Status Validate() const { return Verifier.empty() ? Fail("missing mak_verifier") : Status(); }
  static void Describe(auto& self, auto& field) { field("mak_verifier", self.Verifier, json::kBase64); }
};

// Wraps the record in an object whose single key is its kind, as in {"<kind>": {...}}, which tells
// the module which action it is.
json::Value actionJSON(const api::TrustLogAction& action) {
  return std::visit(
      [](const auto& record) {
        return json::Object{{std::string(record.kKind), json::ToValue(record)}};
      },
      action);
}

// The members that starting and enabling have in common. The decryption key is not among them, and
// only NewClient adds it.
json::Object identityOf(const ClientOptions& options) {
  return {{"account_uuid", options.AccountUUID},
          {"user_uuid", options.UserUUID},
          {"symmetric_key", json::ToValue(options.SymmetricKey)},
          {"signing_key", json::ToValue(options.SigningKey)}};
}

Status run(Plugin& plugin, std::string_view name, std::string input) {
  QX_TRY(plugin.CallRaw(name, std::move(input)));
  return {};
}

}  // namespace

// Three outcomes: an error, a null pointer when the module answers that the log is off, or a
// client. With the log off, the instance just made is dropped on return.
Result<std::unique_ptr<Client>> NewClient(const ClientOptions& options) {
  if (!options.OnNewSigningKey) return Fail("trustlog: opts.OnNewSigningKey is required");
  auto plugin = QX_TRY(Plugin::New(modules::TrustLogImage(), options));
  json::Object config = identityOf(options);
  config["decryption_key"] = json::ToValue(options.DecryptionKey);
  const bool enabled = *QX_TRY(plugin->Call<InitAnswer>("trustlog_init", json::Encode(config))).Enabled;
  return enabled ? std::make_unique<Client>(std::move(plugin)) : nullptr;
}

Result<std::unique_ptr<Client>> EnableTrustLog(const std::vector<IdBootstrapUser>& users,
                                               const std::vector<UnlockKeyVerifier>& verifiers, ClientOptions options) {
  if (!options.SigningKey) return Fail("trustlog: signing key is required for EnableTrustLog");
  // Cleared before the instance is made, so enabling runs without the hook that NewClient insists
  // on. The options are a copy, and the caller's keep theirs.
  options.OnNewSigningKey = nullptr;
  auto plugin = QX_TRY(Plugin::New(modules::TrustLogImage(), options));
  json::Object config = identityOf(options);
  // Empty lists are left out of the input altogether.
  if (!users.empty()) config["id_bootstrap_users"] = json::ToValue(users);
  if (!verifiers.empty()) config["mak_verifiers"] = json::ToValue(verifiers);
  QX_TRY(run(*plugin, "trustlog_enable", json::Encode(config)));
  return std::make_unique<Client>(std::move(plugin));
}

// Calls the module with send installed in slot. The module reports a failed delivery in its own
// words, so the last error of send is kept aside and attached as the cause. If send fails and the
// module still succeeds, the output is returned and that error is dropped.
Result<std::string> Client::sendThrough(trustlog::SendCallback& slot, const trustlog::SendCallback& send,
                                        std::string_view name, const json::Object& input) {
  std::optional<qx::Error> lastFailure;
  slot = [&](const Payload& payload) {
    Result<std::string> sent = send(payload);
    if (!sent) lastFailure = sent.error();
    return sent;
  };
  // The installed function refers to locals of this call, so it must be gone on every way out, or
  // a later call from the module would use dead references.
  const Cleanup uninstall = [&] { slot = nullptr; };
  Result<std::string> output = plugin_->CallRaw(name, json::Encode(input));
  if (!output) return AttachCause(output.error(), lastFailure);
  return output;
}

// All the actions go to the module in one call, in their order. The callback passes on only the
// entry, and answers the module with JSON null because there is nothing to report back.
Status Client::Send(const std::vector<api::TrustLogAction>& actions, const SendCallback& send) {
  json::Array encoded;
  for (const api::TrustLogAction& action : actions) encoded.push_back(actionJSON(action));
  const auto deliver = [&](const Payload& payload) -> Result<std::string> {
    QX_TRY(send(payload.TrustLogEntry));
    return "null";
  };
  QX_TRY(sendThrough(plugin_->OnSend, deliver, "trustlog_send", {{"actions", std::move(encoded)}}));
  return {};
}

// The user that send returns is encoded for the module, and the function's result is decoded from
// the module's output, not taken from the callback directly.
Result<model::User> Client::SendServiceAccount(const api::trustlog_action::AddUser& action,
                                               const jwk::SymmetricKey& symmetricKey,
                                               const ServiceAccountCallback& send) {
  const auto deliver = [&](const Payload& payload) -> Result<std::string> {
    return json::Encode(QX_TRY(send(payload.TrustLogEntry, payload.Bookmark)));
  };
  const json::Object input{{"action", json::ToValue(action)}, {"sa_symmetric_key", json::ToValue(symmetricKey)}};
  Result<model::User> created = json::Decode<model::User>(
      QX_TRY(sendThrough(plugin_->OnSendServiceAccount, deliver, "trustlog_send_service_account", input)));
  // Output that isn't a user gets a code of its own, which sets it apart from a failed delivery.
  if (!created) return NewError(kCodeVersionIncompatible, "failed to unmarshal callback response", created.error());
  return created;
}

// On an instance that has no way to the service or the disk.
Result<std::string> Client::ComputeGroupSymmetricKeyVerifier(const jwk::SymmetricKey& symmetricKey) {
  // Made with empty services, and plugin_ is not touched.
  const auto plugin = QX_TRY(Plugin::New(modules::TrustLogImage(), {}));
  const std::string input = json::Encode(json::Object{{"symmetric_key", json::ToValue(symmetricKey)}});
  return QX_TRY(plugin->Call<GroupVerifierAnswer>("compute_group_symmetric_key_verifier", input)).Verifier;
}

Status Client::EnableIdBootstrap() { return run(*plugin_, "trustlog_enable_id_bootstrap", ""); }

Status Client::FastForwardIfNeeded(uint64_t latestEntryNumber) {
  const json::Object input{{"latest_entry_number", latestEntryNumber}};
  return run(*plugin_, "trustlog_fast_forward_if_needed", json::Encode(input));
}

Result<std::optional<std::string>> Client::FindManagedAccountUnlockKeyVerifier(std::string_view kid) {
  const std::string input = json::Encode(json::Object{{"kid", kid}});
  const auto answer = QX_TRY(plugin_->Call<FindVerifierAnswer>("trustlog_find_mak_verifier", input));
  return answer.Verifier ? std::optional(answer.Verifier->Value) : std::nullopt;
}

// For a caller that needs the verifier: a missing one is an error here, where the Find method
// returns nothing.
Result<std::string> Client::GetManagedAccountUnlockKeyVerifier(std::string_view kid) {
  const std::string input = json::Encode(json::Object{{"kid", kid}});
  return QX_TRY(plugin_->Call<GetVerifierAnswer>("trustlog_get_mak_verifier", input)).Verifier;
}

}  // namespace qx::trustlog
