/*
 * Uses a new UUID as the password, generates the secret key and keyset, and builds the
 * registration from the email, password and secret key, which must exist first.
 */
#include "velmo/api/new_identity.h"

#include "core/uuid/uuid.h"
#include "security/keygen/keygen.h"

namespace qx::api {

Result<NewIdentity> NewIdentity::Generate(std::string_view email) {
  NewIdentity identity;
  identity.Password = crypto::SecretBytes::Take(QX_TRY(uuid::New()).Long());
  identity.SecretKey = crypto::GenerateSecretKey("A3");
  identity.Keyset = QX_TRY(keygen::GenerateKeysetV1());
  identity.Auth = QX_TRY(model::NewAuthRegistration(email, identity.Password, identity.SecretKey));
  return identity;
}

}  // namespace qx::api
