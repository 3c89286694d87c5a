#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct bignum_st;

namespace qx::crypto {

// An integer of any size, wiped when it is freed. Bytes are big-endian and stand for the magnitude.
class BigInt {
 public:
  BigInt(uint64_t value = 0);
  BigInt(const BigInt& other);
  BigInt& operator=(const BigInt& other);
  ~BigInt();

  static BigInt FromBytes(std::string_view bytes);
  // Hexadecimal in either case; blanks and a leading "0x" are ignored. Any other text gives 0.
  static BigInt FromString(std::string_view text);
  static std::optional<BigInt> FromBase64URL(std::string_view text);

  // Without leading zeros, but for those needed to reach minSize.
  std::string Bytes(size_t minSize = 0) const;
  std::string Hex() const;  // lower case, without leading zeros; "0" for zero
  std::string Base64URL() const;

  bool IsZero() const;
  double Log2() const;  // minus infinity unless the number is positive

  BigInt operator+(const BigInt& other) const;
  BigInt operator-(const BigInt& other) const;
  BigInt operator*(const BigInt& other) const;
  BigInt operator%(const BigInt& modulus) const;  // never negative; the modulus must not be zero
  BigInt Pow(uint64_t exponent) const;
  BigInt GCD(const BigInt& other) const;

  // In constant time, so the exponent may be secret. The modulus must be odd.
  BigInt ModExp(const BigInt& exponent, const BigInt& modulus) const;

  bool operator==(const BigInt& other) const { return std::is_eq(*this <=> other); }
  std::strong_ordering operator<=>(const BigInt& other) const;

  bignum_st* Native() { return number_; }
  const bignum_st* Native() const { return number_; }

 private:
  bignum_st* number_;
};

}  // namespace qx::crypto
