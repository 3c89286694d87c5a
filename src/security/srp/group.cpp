/*
 * Supplies the standard SRP groups by prime size and turns a group into a snapshot and back. The
 * 2048-bit prime is parsed from text, while the larger ones are filled in by OpenSSL. Snapshots
 * carry no field names, so writing and reading must list the same values in the same order.
 */
#include "security/srp/group.h"

#include "security/crypto/openssl.h"
#include "security/srp/snapshot.h"

namespace qx::srp {
namespace {

// RFC 5054, appendix A. Its larger primes are those of RFC 3526, which OpenSSL has.
constexpr std::string_view kPrime2048 =
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767A13D"
    "D52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B8"
    "55F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481"
    "F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6"
    "AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DBFBB694B5C803D89F7AE435DE236D525F5475"
    "9B65E372FCD68EF20FA7111F9E4AFF73";

crypto::BigInt primeFrom(BIGNUM* (*get)(BIGNUM*)) {
  crypto::BigInt prime;
  // The getter fills the number it is handed and returns null only on failure, so there is no
  // second BIGNUM to free.
  crypto::openssl::Require(get(prime.Native()) != nullptr);
  return prime;
}

}  // namespace

std::string Group::MarshalBinary() const {
  SnapshotWriter writer;
  writer(Generator, N, ExponentSize, Label);
  return writer.Finish();
}

Result<Group> Group::UnmarshalBinary(std::string_view snapshot) {
  Group group;
  SnapshotReader reader(snapshot);
  // N and Label are both hexadecimal strings in the snapshot, so swapping them here alone would
  // decode without an error.
  reader(group.Generator, group.N, group.ExponentSize, group.Label);
  QX_TRY(reader.Finish());
  return group;
}

std::optional<Group> KnownGroup(int bits) {
  switch (bits) {
    // With an exponent size of 27, drawExponent still draws 32 bytes; from 4096 bits up, the size
    // given here decides.
    case 2048: return Group{2, crypto::BigInt::FromString(kPrime2048), "5054A2048", 27};
    case 3072: return Group{5, primeFrom(BN_get_rfc3526_prime_3072), "5054A3072", 32};
    case 4096: return Group{5, primeFrom(BN_get_rfc3526_prime_4096), "5054A4096", 38};
    case 6144: return Group{5, primeFrom(BN_get_rfc3526_prime_6144), "5054A6144", 43};
    case 8192: return Group{19, primeFrom(BN_get_rfc3526_prime_8192), "5054A8192", 48};
    default: return std::nullopt;
  }
}

}  // namespace qx::srp
