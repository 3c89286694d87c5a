#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.h"
#include "records/model/device.h"

namespace qx::model {

struct DSecretResponse {
  bool Enabled = false;

  static void Describe(auto& self, auto& field) { field("enabled", self.Enabled); }
};

using DSecretProxyResponse = DSecretResponse;

struct TOTPResponse {
  bool Enabled = false;
  uint8_t Digits = 0;

  static void Describe(auto& self, auto& field) {
    field("enabled", self.Enabled);
    field("digits", self.Digits);
  }
};

struct CodeResponse {
  bool Enabled = false;
  std::vector<std::string> Methods;

  static void Describe(auto& self, auto& field) {
    field("enabled", self.Enabled);
    field("methods", self.Methods);
  }
};

struct MustEnableResponse {
  bool Enabled = false;
  std::vector<std::string> AvailableTypes;
  std::string WebAuthnChallenge;

  static void Describe(auto& self, auto& field) {
    field("enabled", self.Enabled);
    field("availableTypes", self.AvailableTypes);
    field("webAuthnChallenge", self.WebAuthnChallenge, json::kOmitEmpty);
  }
};

struct DuoDevice {
  std::string Device;
  std::string Type;
  std::string Name;
  std::string Number;
  std::vector<std::string> Capabilities;

  static void Describe(auto& self, auto& field) {
    field("device", self.Device);
    field("type", self.Type);
    field("name", self.Name);
    field("number", self.Number);
    field("capabilities", self.Capabilities);
  }
};

struct DuoDeviceMethod {
  std::string DeviceID;
  std::string Method;
};

struct DuoPreauthResponse {
  std::string Result;
  std::string StatusMessage;
  std::string EnrollPortalURL;
  std::vector<DuoDevice> Devices;

  static void Describe(auto& self, auto& field) {
    field("result", self.Result);
    field("statusMessage", self.StatusMessage);
    field("enrollPortalURL", self.EnrollPortalURL);
    field("devices", self.Devices);
  }
};

struct DuoPreauth {
  std::string Stat;
  int32_t Code = 0;
  std::string Message;
  std::string MessageDetail;
  DuoPreauthResponse Response;

  static void Describe(auto& self, auto& field) {
    field("stat", self.Stat);
    field("code", self.Code, json::kOmitEmpty);
    field("message", self.Message, json::kOmitEmpty);
    field("messageDetail", self.MessageDetail, json::kOmitEmpty);
    field("response", self.Response);
  }
};

struct DuoResponse {
  bool Enabled = false;
  std::string Host;
  std::string SigRequest;
  std::optional<DuoPreauth> Preauth;

  static void Describe(auto& self, auto& field) {
    field("enabled", self.Enabled);
    field("host", self.Host);
    field("sigRequest", self.SigRequest);
    field("preauth", self.Preauth, json::kOmitEmpty);
  }
};

// The second factors on offer.
struct MFAResponse {
  std::optional<DSecretResponse> DSecret;
  std::optional<DSecretProxyResponse> DSecretProxy;
  std::optional<TOTPResponse> TOTP;
  std::optional<CodeResponse> Code;
  std::optional<DuoResponse> Duo;
  std::optional<MustEnableResponse> MustEnable;

  static void Describe(auto& self, auto& field) {
    field("dsecret", self.DSecret, json::kOmitEmpty);
    field("dsecretproxy", self.DSecretProxy, json::kOmitEmpty);
    field("totp", self.TOTP, json::kOmitEmpty);
    field("code", self.Code, json::kOmitEmpty);
    field("duo", self.Duo, json::kOmitEmpty);
    field("mustEnable", self.MustEnable, json::kOmitEmpty);
  }
};

struct DuoNativeRequest {
  std::string DeviceID;
  std::string Method;

  static void Describe(auto& self, auto& field) {
    field("deviceID", self.DeviceID);
    field("method", self.Method);
  }
};

struct DuoNativeResponse {
  std::string TxID;

  static void Describe(auto& self, auto& field) { field("txid", self.TxID); }
};

struct VerifyDuoNativeRequest {
  std::string SessionID;
  std::string TxID;
  std::string Client;
  std::optional<model::Device> Device;

  static void Describe(auto& self, auto& field) {
    field("sessionID", self.SessionID);
    field("txid", self.TxID);
    field("client", self.Client);
    field("device", self.Device);
  }
};

struct CheckDuoNativeResponse {
  std::string Result;
  std::string Status;
  std::string Message;
  std::string DSecret;

  static void Describe(auto& self, auto& field) {
    field("result", self.Result);
    field("status", self.Status);
    field("message", self.Message);
    field("dsecret", self.DSecret, json::kOmitEmpty);
  }
};

struct DSecretRequest {
  std::string DSHMAC;

  static void Describe(auto& self, auto& field) { field("dshmac", self.DSHMAC); }
};

struct DSecretProxyRequest {
  std::string DSHMAC;
  std::string DeviceUUID;

  static void Describe(auto& self, auto& field) {
    field("dshmac", self.DSHMAC);
    field("deviceUuid", self.DeviceUUID);
  }
};

struct CodeRequest {
  std::string Code;

  static void Describe(auto& self, auto& field) { field("code", self.Code); }
};

using TOTPRequest = CodeRequest;

struct VerifyMFARequest {
  std::optional<DSecretRequest> DSecret;
  std::optional<DSecretProxyRequest> DSecretProxy;
  std::optional<TOTPRequest> TOTP;
  std::optional<CodeRequest> Code;
  std::string SessionID;
  std::string Client;
  std::optional<model::Device> Device;

  static void Describe(auto& self, auto& field) {
    field("dsecret", self.DSecret, json::kOmitEmpty);
    field("dsecretproxy", self.DSecretProxy, json::kOmitEmpty);
    field("totp", self.TOTP, json::kOmitEmpty);
    field("code", self.Code, json::kOmitEmpty);
    field("sessionID", self.SessionID);
    field("client", self.Client);
    field("device", self.Device);
  }
};

struct MFAVerifyResponse {
  std::string DSecret;

  static void Describe(auto& self, auto& field) { field("dsecret", self.DSecret); }
};

struct SendMFACodeRequest {
  std::string Method;

  static void Describe(auto& self, auto& field) { field("method", self.Method); }
};

struct SendMFACodeResponse {
  std::string Method;
  uint8_t Length = 0;

  static void Describe(auto& self, auto& field) {
    field("method", self.Method);
    field("length", self.Length);
  }
};

}  // namespace qx::model
