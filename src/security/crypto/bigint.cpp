#include "security/crypto/bigint.h"

#include <algorithm>
#include <cmath>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "security/crypto/openssl.h"
#include "security/crypto/secret_bytes.h"

namespace qx::crypto {
namespace {

using openssl::Require;

auto newContext() {
  openssl::Owned<BN_CTX, BN_CTX_free> context(BN_CTX_secure_new());
  Require(context != nullptr);
  return context;
}

// Runs a function of the shape f(result, operands..., context).
BigInt compute(auto function, const auto&... operands) {
  BigInt result;
  Require(function(result.Native(), operands.Native()..., newContext().get()) == 1);
  return result;
}

}  // namespace

// OpenSSL also wipes the copies that it makes of a secure number.
BigInt::BigInt(uint64_t value) : number_(BN_secure_new()) {
  Require(number_ != nullptr && BN_set_word(number_, value) == 1);
}

BigInt::BigInt(const BigInt& other) : BigInt() { *this = other; }

BigInt& BigInt::operator=(const BigInt& other) {
  if (this != &other) Require(BN_copy(number_, other.number_) != nullptr);
  return *this;
}

BigInt::~BigInt() { BN_clear_free(number_); }

BigInt BigInt::FromBytes(std::string_view bytes) {
  BigInt number;
  Require(BN_bin2bn(openssl::In(bytes), static_cast<int>(bytes.size()), number.number_) != nullptr);
  return number;
}

BigInt BigInt::FromString(std::string_view text) {
  const SecretBytes compact = SecretBytes::Take(text::ReplaceAll(text, " ", ""));
  const std::string_view digits = text::TrimPrefix(compact, "0x");
  const SecretBytes even = SecretBytes::Take(fmt::format("{}{}", digits.size() % 2 == 1 ? "0" : "", digits));
  return FromBytes(SecretBytes::Take(hex::Decode(even).value_or("")));
}

std::optional<BigInt> BigInt::FromBase64URL(std::string_view text) {
  auto bytes = base64::RelaxedBase64URLDecodeString(text);
  if (!bytes) return std::nullopt;
  return FromBytes(SecretBytes::Take(std::move(*bytes)));
}

std::string BigInt::Bytes(size_t minSize) const {
  std::string bytes(std::max<size_t>(BN_num_bytes(number_), minSize), '\0');
  BN_bn2binpad(number_, openssl::Out(bytes), static_cast<int>(bytes.size()));
  return bytes;
}

std::string BigInt::Hex() const {
  std::string digits = hex::Encode(SecretBytes::Take(Bytes(1)));
  if (digits.starts_with('0')) digits.erase(0, 1);
  return digits;
}

std::string BigInt::Base64URL() const { return base64::RawURLEncode(SecretBytes::Take(Bytes())); }

bool BigInt::IsZero() const { return BN_is_zero(number_) == 1; }

double BigInt::Log2() const {
  if (*this <= 0) return -HUGE_VAL;
  const int exponent = std::max(BN_num_bits(number_) - BN_BITS2, 0);
  BigInt mantissa;
  Require(BN_rshift(mantissa.number_, number_, exponent) == 1);
  return std::log2(static_cast<double>(BN_get_word(mantissa.number_))) + exponent;
}

BigInt BigInt::operator+(const BigInt& other) const {
  BigInt sum;
  Require(BN_add(sum.number_, number_, other.number_) == 1);
  return sum;
}

BigInt BigInt::operator-(const BigInt& other) const {
  BigInt difference;
  Require(BN_sub(difference.number_, number_, other.number_) == 1);
  return difference;
}

BigInt BigInt::operator*(const BigInt& other) const { return compute(BN_mul, *this, other); }
BigInt BigInt::operator%(const BigInt& modulus) const { return compute(BN_nnmod, *this, modulus); }
BigInt BigInt::Pow(uint64_t exponent) const { return compute(BN_exp, *this, BigInt(exponent)); }
BigInt BigInt::GCD(const BigInt& other) const { return compute(BN_gcd, *this, other); }

BigInt BigInt::ModExp(const BigInt& exponent, const BigInt& modulus) const {
  BigInt power;
  Require(BN_mod_exp_mont_consttime(power.number_, number_, exponent.number_, modulus.number_, newContext().get(),
                                    nullptr) == 1);
  return power;
}

std::strong_ordering BigInt::operator<=>(const BigInt& other) const { return BN_cmp(number_, other.number_) <=> 0; }

}  // namespace qx::crypto
