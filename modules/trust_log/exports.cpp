/*
 * Turns each exported call into work on one long-lived Log. serve parses the input, runs a handler
 * and writes its result or a described error. trustlog_init and trustlog_enable make the Log, and
 * the handlers that need an existing one fail before that. Those that record or look up something
 * catch up with the service first, while the fast-forward does so only if it is behind.
 */
#include "runtime/crypto.h"
#include "runtime/kernel.h"
#include "trust_log/host.h"
#include "trust_log/log.h"

namespace qx::trustlog {
namespace {

using json::Value;

// An instance serves one user, from "trustlog_init" or "trustlog_enable" on.
Log* current = nullptr;

Log& start(const Value& config) {
  // A pointer or reference to the earlier Log is dead after this. A repeated start keeps nothing
  // of it in memory.
  delete current;
  return *(current = new Log(config));
}

Result<Log*> started() {
  if (current == nullptr) return Fail("the trust log is not initialized");
  return current;
}

Result<Log*> upToDate() {
  QX_TRY(QX_TRY(started())->CatchUp());
  return current;
}

// Gives the form that Chain::apply looks into: "AddUser" and an action x become [{"AddUser": x}].
Value listOf(std::string_view kind, const Value& action) {
  Value actions;
  actions.Append(json::Object({{kind, action}}));
  return actions;
}

// An account without a log is answered with false, not with an error.
Result<Value> init(const Value& config) { return json::Object({{"pkv_enabled", QX_TRY(start(config).Open())}}); }

Result<Value> send(const Value& input) {
  const auto deliver = [](std::string_view entry, const Chain&, const Value&) { return SendChange(entry); };
  return QX_TRY(upToDate())->Record(input["actions"], deliver);
}

Result<Value> sendServiceAccount(const Value& input) {
  // The bookmark is of the chain with this entry already in it, sealed with the service account's
  // own key, so that its first Log::Open can resume from there. The key comes through Record's
  // input because a lambda that captured it would not convert to the plain function that Delivery
  // is.
  const auto deliver = [](std::string_view entry, const Chain& next, const Value& key) -> Result<Value> {
    return SendServiceAccount(entry, json::Encode(QX_TRY(crypto::Seal(key, next.Bookmark()))));
  };
  return QX_TRY(upToDate())->Record(listOf("AddUser", input["action"]), deliver, input["sa_symmetric_key"]);
}

Result<Value> enable(const Value& config) {
  // Everything goes into one entry, so the log cannot end up enabled without its first users and
  // verifiers.
  Value actions = listOf("Enable", json::Object());
  for (const Value& user : config["id_bootstrap_users"].Elements()) {
    actions.Append(json::Object({{"BootstrapUser", user}}));
  }
  for (const Value& verifier : config["mak_verifiers"].Elements()) {
    actions.Append(json::Object({{"AddManagedAccountUnlockKeyVerifier", verifier}}));
  }
  // The new Log has read no bookmark, so the first attempt signs entry 1, with an empty hash
  // before it.
  return start(config).Record(actions, PostEntry);
}

Result<Value> enableIDBootstrap(const Value&) {
  return QX_TRY(upToDate())->Record(listOf("EnableIdBootstrap", json::Object()), PostEntry);
}

Result<Value> fastForwardIfNeeded(const Value& input) {
  const uint64_t latest = input["latest_entry_number"].Uint();
  Log& log = *QX_TRY(started());
  // At length 7 a call for entry 7 costs no request. The second test is needed because CatchUp
  // also succeeds when the service has nothing newer.
  if (log.Checked().Length() < latest) QX_TRY(log.CatchUp());
  if (log.Checked().Length() < latest) return Fail("the trust log ends before entry ", json::Decimal(latest));
  return json::Object();
}

Result<Value> findMAKVerifier(const Value& input) {
  const Value& verifier = QX_TRY(upToDate())->Checked().UnlockKeyVerifier(input["kid"].String());
  // A missing verifier is a null answer here; getMAKVerifier makes an error of it.
  return json::Object({{"mak_verifier", verifier.IsNull() ? verifier : base64::Encode(verifier.String())}});
}

Result<Value> getMAKVerifier(const Value& input) {
  Value answer = QX_TRY(findMAKVerifier(input));
  if (answer["mak_verifier"].IsNull()) return Fail("the trust log has no verifier for key ", input["kid"].String());
  return answer;
}

// Lets a member who is handed the group's key check it against the log, and tells nobody else anything.
Result<Value> computeGroupKeyVerifier(const Value& input) {
  // The text is part of what is hashed: with another one, verifiers computed earlier would no
  // longer match.
  const std::string verifier = QX_TRY(crypto::KeyedHash(input["symmetric_key"], "qx trust log group key verifier v1"));
  return json::Object({{"symmetric_key_verifier", base64::RawURLEncode(verifier)}});
}

Value describe(const Error& error) {
  Value described = json::Object({{"code", error.Code.empty() ? kInternal : error.Code}, {"context", error.Message}});
  // The detail goes under the error's own code, so a 409 gives {"code": "http", "context": ...,
  // "http": {"status": 409, ...}}. Detail that is not JSON is left out.
  if (Result<Value> detail = json::Parse(error.Detail)) described.Set(error.Code, *detail);
  return json::Object({{"error", described}});
}

int serve(Result<Value> handle(const Value&)) {
  const std::string text = kernel::Input();
  // Empty input counts as null, and input that does not parse is reported just as a handler's
  // error is.
  Result<Value> input = text.empty() ? Value() : json::Parse(text);
  Result<Value> output = input ? handle(*input) : input.error();
  kernel::SetOutput(json::Encode(output ? *output : describe(output.error())));
  return output ? 0 : 1;
}

}  // namespace

QX_EXPORT("trustlog_init") int ExportInit() { return serve(init); }
QX_EXPORT("trustlog_send") int ExportSend() { return serve(send); }
QX_EXPORT("trustlog_send_service_account") int ExportSendServiceAccount() { return serve(sendServiceAccount); }
QX_EXPORT("trustlog_enable") int ExportEnable() { return serve(enable); }
QX_EXPORT("trustlog_enable_id_bootstrap") int ExportEnableIDBootstrap() { return serve(enableIDBootstrap); }
QX_EXPORT("trustlog_fast_forward_if_needed") int ExportFastForward() { return serve(fastForwardIfNeeded); }
QX_EXPORT("trustlog_find_mak_verifier") int ExportFindMAKVerifier() { return serve(findMAKVerifier); }
QX_EXPORT("trustlog_get_mak_verifier") int ExportGetMAKVerifier() { return serve(getMAKVerifier); }
QX_EXPORT("compute_group_symmetric_key_verifier") int ExportGroupVerifier() { return serve(computeGroupKeyVerifier); }

}  // namespace qx::trustlog
