// The service's side of sign-in. It shares no formula with the client, so that each checks the other.
#include "base/encoding/encoding.h"
#include "records/model/mfa.h"
#include "sandbox/service/route.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"
#include "security/srp/group.h"
#include "security/totp/totp.h"

namespace qx::sandbox {
namespace {

using crypto::BigInt;
using crypto::SHA256;
using Stage = Session::Stage;

Result<Reply> methods(Call& /*call*/) { return model::AuthMethodsResponse{{{.Type = "PASSWORD+SK"}}}; }

Result<Reply> start(Call& call) {
  const auto request = QX_TRY(call.Read<model::StartAuthRequest>());
  const User* user = call.Stored.UserByEmail(request.Email);
  if (user == nullptr || !user->Record.IsActive()) return Refusal(401);

  const std::string id = NewUpperCaseID();
  call.Stored.Sessions[id] = {.ID = id, .UserUUID = user->Record.UUID, .DeviceUUID = request.DeviceUUID};
  if (user->RemovedDevices.contains(request.DeviceUUID)) return model::GetAuthResponse{"device-deleted", id};
  if (!user->Devices.contains(request.DeviceUUID)) return model::GetAuthResponse{"device-not-registered", id};
  return model::GetAuthResponse{"ok", id, user->Record.AccountKeyFormat, user->Record.AccountKeyUUID,
                                user->Auth.UserAuth()};
}

Result<Reply> admitDevice(Call& call, const std::string& uuid) {
  if (call.Session == nullptr || call.Session->DeviceUUID != uuid) return Refusal(401);
  call.Me().Devices.insert(uuid);
  call.Me().RemovedDevices.erase(uuid);
  return Reply();
}

Result<Reply> registerDevice(Call& call) { return admitDevice(call, QX_TRY(call.Read<model::Device>()).UUID); }
Result<Reply> reauthorizeDevice(Call& call) { return admitDevice(call, call.Args[0]); }

Result<Reply> exchange(Call& call) {
  Session* session = call.Session;
  if (session == nullptr || session->Reached != Stage::kStarted || !call.Me().Devices.contains(session->DeviceUUID)) {
    return Refusal(401);
  }
  const srp::Group group = *srp::KnownGroup(4096);
  const BigInt& n = group.N;
  const BigInt publicA = BigInt::FromString(QX_TRY(call.Read<json::Value>())["userA"].String());
  if ((publicA % n).IsZero()) return Refusal(401);

  const BigInt verifier = BigInt::FromString(call.Me().Auth.V);
  const BigInt b = BigInt::FromBytes(random::NBytes(32));
  const BigInt publicB = (BigInt::FromBytes(session->ID) * verifier + group.Generator.ModExp(b, n)) % n;
  const BigInt u = BigInt::FromBytes(SHA256(publicA.Hex() + publicB.Hex()));
  const BigInt shared = (publicA * verifier.ModExp(u, n) % n).ModExp(b, n);

  session->Key = crypto::ImportRawSymmetricKey(SHA256(shared.Hex()), session->ID);
  session->Reached = Stage::kKeyed;
  return model::SRPResponse{session->ID, publicB.Hex()};
}

model::MFAResponse offer(const SecondFactors& factors) {
  model::MFAResponse offered{.DSecret = {{true}}, .DSecretProxy = {{true}}};
  if (!factors.TOTPSecret.empty()) offered.TOTP = {.Enabled = true, .Digits = 6};
  if (factors.Code) offered.Code = {.Enabled = true, .Methods = {"email"}};
  if (factors.Duo) {
    const model::DuoDevice phone{"DP1", "phone", "Work phone", "***-***-0100", {"push", "phone"}};
    offered.Duo = {.Enabled = true, .Preauth = {{.Stat = "OK", .Response = {.Result = "auth", .Devices = {phone}}}}};
  }
  return offered;
}

Result<Reply> verify(Call& call) {
  const auto hashOf = [](std::string_view a, std::string_view b) {
    return base64::RawURLEncode(SHA256(SHA256(a) + SHA256(b)));
  };
  User& user = call.Me();
  const std::string clientHash = hashOf(user.Record.AccountKeyUUID, call.Session->ID);
  if (QX_TRY(call.Read<model::VerifyAuthRequest>()).ClientVerifyHash != clientHash) return Refusal(401);

  const std::string serverHash =
      call.Stored.WrongServerVerifyHash ? hashOf(clientHash, call.Session->ID) : hashOf(call.Session->ID, clientHash);
  model::VerifyAuthResponse response{
      .AccountUUID = call.Stored.Account.UUID, .UserUUID = user.Record.UUID, .ServerVerifyHash = serverHash};
  if (user.Factors.Any()) response.MFA = offer(user.Factors);
  call.Session->Reached = response.MFA ? Stage::kNeedsSecondFactor : Stage::kSignedIn;
  user.Record.LastAuthAt = Now();
  return response;
}

// Completes the sign-in, and gives the secret with which this device can skip the second factor.
Result<std::string> passSecondFactor(Call& call) {
  if (call.Session->Reached != Stage::kNeedsSecondFactor) return Refusal(401);
  call.Session->Reached = Stage::kSignedIn;
  std::string& secret = call.Me().Factors.DeviceSecrets[call.Session->DeviceUUID];
  if (secret.empty()) secret = base64::RawURLEncode(random::NBytes(32));
  return secret;
}

bool provesDevice(const Call& call, std::string_view deviceUUID, std::string_view proof) {
  const std::string* secret = Find(call.Me().Factors.DeviceSecrets, deviceUUID).value_or(nullptr);
  if (secret == nullptr) return false;
  const std::string mac = crypto::HMACSHA256(*base64::RawURLDecode(*secret), *base32::RawDecode(call.Session->ID));
  return proof == base64::RawURLEncode(mac.substr(0, 6));
}

bool isCurrentCode(const std::string& secret, std::string_view code) {
  const Result<totp::Generator> generator = totp::NewGenerator(secret);
  const int64_t now = time::Time::Now().Unix();
  return generator && (code == *generator->Generate(now) || code == *generator->Generate(now - 30));
}

Result<Reply> secondFactor(Call& call) {
  const auto answer = QX_TRY(call.Read<model::VerifyMFARequest>());
  const SecondFactors& factors = call.Me().Factors;
  const bool good =
      (answer.DSecret && provesDevice(call, call.Session->DeviceUUID, answer.DSecret->DSHMAC)) ||
      (answer.DSecretProxy && provesDevice(call, answer.DSecretProxy->DeviceUUID, answer.DSecretProxy->DSHMAC)) ||
      (answer.TOTP && isCurrentCode(factors.TOTPSecret, answer.TOTP->Code)) ||
      (answer.Code && factors.Code && answer.Code->Code == kSentCode);
  if (!good) return Refusal(401);
  return model::MFAVerifyResponse{QX_TRY(passSecondFactor(call))};
}

Result<Reply> sendCode(Call& call) {
  return model::SendMFACodeResponse{QX_TRY(call.Read<model::SendMFACodeRequest>()).Method, kSentCode.size()};
}

Result<Reply> startDuo(Call& call) {
  if (!call.Me().Factors.Duo) return Refusal(403);
  return model::DuoNativeResponse{"tx-" + call.Session->ID};
}

Result<Reply> checkDuo(Call& call) {
  SecondFactors& factors = call.Me().Factors;
  if (QX_TRY(call.Read<model::VerifyDuoNativeRequest>()).TxID != "tx-" + call.Session->ID) return Refusal(404);
  if (factors.DuoWaits-- > 0) return model::CheckDuoNativeResponse{.Result = "waiting"};
  if (!factors.Duo || factors.DuoDenies) return Refusal(403);
  return model::CheckDuoNativeResponse{.Result = "allow", .DSecret = QX_TRY(passSecondFactor(call))};
}

Result<Reply> touch(Call& /*call*/) { return Reply(); }

Result<Reply> signOut(Call& call) {
  call.Stored.Sessions.erase(std::string(call.Session->ID));
  return Reply();
}

}  // namespace

Routes SignInRoutes() {
  return {
      {"POST /api/v2/auth/methods", methods, Route::kPublic},
      {"POST /api/v3/auth/start", start, Route::kPublic},
      {"POST /api/v1/device", registerDevice, Route::kPublic},
      {"PUT /api/v1/device/*/reauthorize", reauthorizeDevice, Route::kPublic},
      {"POST /api/v1/auth", exchange, Route::kPublic},
      {"POST /api/v2/auth/verify", verify, Route::kSigningIn},
      {"POST /api/v1/auth/mfa", secondFactor, Route::kSigningIn},
      {"POST /api/v1/user/mfa/code", sendCode, Route::kSigningInUnsealed},
      {"POST /api/v1/auth/duo", startDuo, Route::kSigningIn},
      {"POST /api/v1/auth/duo/check", checkDuo, Route::kSigningIn},
      {"PUT /api/v1/session/touch", touch},
      {"PUT /api/v1/session/signout", signOut},
  };
}

}  // namespace qx::sandbox
