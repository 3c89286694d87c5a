#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"

// Keys as JSON Web Keys (RFC 7517), the only form in which they are stored or sent. Binary values are base64url text.
namespace qx::jwk {

inline constexpr Sentinel ErrValidation{"validation failed"};

inline constexpr std::string_view kCurveP256 = "P-256";
inline constexpr std::string_view kES256 = "ES256";

struct SymmetricKey {
  std::string Alg;
  std::string KID;
  std::string K;
  std::vector<std::string> KeyOps;
  bool Ext = false;
  std::string Kty;

  std::string JSON() const;

  bool operator==(const SymmetricKey&) const = default;
  static void Describe(auto& self, auto& field) {
    field("alg", self.Alg);
    field("kid", self.KID);
    field("k", self.K);
    field("key_ops", self.KeyOps, json::kNullIfEmpty);
    field("ext", self.Ext);
    field("kty", self.Kty);
  }
};

struct RSAPublicKey {
  std::string Alg;
  std::string KID;
  bool Ext = false;
  std::string E;
  std::string N;
  std::vector<std::string> KeyOps;
  std::string Kty;

  bool operator==(const RSAPublicKey&) const = default;
  static void Describe(auto& self, auto& field) {
    field("alg", self.Alg);
    field("kid", self.KID);
    field("ext", self.Ext);
    field("e", self.E);
    field("n", self.N);
    field("key_ops", self.KeyOps);
    field("kty", self.Kty);
  }
};

struct RSAPrivateKey {
  std::string Alg;
  std::string KID;
  bool Ext = false;
  std::string E;
  std::string N;
  std::string Kty;
  std::string D;
  std::string Dp;
  std::string Dq;
  std::string P;
  std::string Q;
  std::string Qi;
  std::vector<std::string> KeyOps;

  RSAPublicKey Public() const;

  bool operator==(const RSAPrivateKey&) const = default;
  static void Describe(auto& self, auto& field) {
    field("alg", self.Alg);
    field("kid", self.KID);
    field("ext", self.Ext);
    field("e", self.E);
    field("n", self.N);
    field("kty", self.Kty);
    field("d", self.D);
    field("dp", self.Dp);
    field("dq", self.Dq);
    field("p", self.P);
    field("q", self.Q);
    field("qi", self.Qi);
    field("key_ops", self.KeyOps);
  }
};

// Reading either ECDSA record fails with ErrValidation unless it names P-256, and ES256 or no algorithm. Writing cannot
// fail, so call Validate before writing a record that was neither read nor generated.
struct ECDSAPubKey {
  std::string KID;
  bool Ext = false;
  std::string Kty;
  std::vector<std::string> KeyOps;
  std::string Crv;
  std::string X;
  std::string Y;
  std::string Alg;
  std::string Use;  // "sig" or empty, where a key that verifies is read

  Status Validate() const;

  bool operator==(const ECDSAPubKey&) const = default;
  Status ReadJSON(json::Reader& reader);
  static void Describe(auto& self, auto& field) {
    field("kid", self.KID);
    field("ext", self.Ext);
    field("kty", self.Kty);
    field("key_ops", self.KeyOps);
    field("crv", self.Crv);
    field("x", self.X);
    field("y", self.Y);
    field("alg", self.Alg, json::kOmitEmpty);
    field("use", self.Use, json::kOmitEmpty);
  }
};

struct ECDSAKey {
  std::string KID;
  bool Ext = false;
  std::string Kty;
  std::string Crv;
  std::string X;
  std::string Y;
  std::string D;
  std::vector<std::string> KeyOps;
  std::string Alg;
  std::string Use;

  ECDSAPubKey Public() const;
  Status Validate() const;

  bool operator==(const ECDSAKey&) const = default;
  Status ReadJSON(json::Reader& reader);
  static void Describe(auto& self, auto& field) {
    field("kid", self.KID);
    field("ext", self.Ext);
    field("kty", self.Kty);
    field("crv", self.Crv);
    field("x", self.X);
    field("y", self.Y);
    field("d", self.D, json::kOmitEmpty);
    field("key_ops", self.KeyOps);
    field("alg", self.Alg, json::kOmitEmpty);
    field("use", self.Use, json::kOmitEmpty);
  }
};

}  // namespace qx::jwk
