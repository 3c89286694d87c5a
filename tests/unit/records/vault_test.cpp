/*
 * Runs vaults and groups through real generated keysets, so the checks rest on actual decryption.
 * The fixture holds mine and denies theirs; a vault granted to both is encrypted, passed through
 * JSON and reopened while its access entries are changed step by step.
 */
#include "records/local/vault.h"

#include "records/local/group.h"
#include "records/model/user.h"
#include "security/keygen/keygen.h"
#include "support/testing.h"

namespace qx::local {
namespace {

class VaultTest : public ::testing::Test {
 protected:
  std::shared_ptr<crypto::KeysetV1> mine = std::make_shared<crypto::KeysetV1>(MUST(keygen::GenerateKeysetV1()));
  std::shared_ptr<crypto::KeysetV1> theirs = std::make_shared<crypto::KeysetV1>(MUST(keygen::GenerateKeysetV1()));
  // DecryptVault has to tell three answers apart: a keyset, nullptr for one that is not held, and
  // an error, given here for the ID broken.
  KeysetLookup lookup = [this](std::string_view kid) -> Result<std::shared_ptr<const crypto::Keyset>> {
    if (kid == "broken") return Fail("no keysets today");
    return kid == mine->UUID ? mine : nullptr;
  };
};

TEST_F(VaultTest, OpensWithTheFirstEntryThatIsHeld) {
  const model::User me{.UUID = "ME", .PubKey = mine->EncryptionKeyPair.PubKey().JWK()};
  const auto made = MUST(NewVault(
      "Work", "U", {NewVaultAccessDescriptor("group", "G", 2, theirs), MUST(NewUserVaultAccessDescriptor(me, 32))}));
  EXPECT_EQ(made.MyVaultAccess({*mine})->AccessorUUID, "ME");

  auto vault = MUST(json::Decode<model::Vault>(json::Encode(MUST(made.Encrypt()))));
  const auto entries = vault.Access;
  // This entry is sealed for theirs, so opening has to go past it to the entry for ME.
  vault.CombinedAccess = entries[0];
  const auto opened = MUST(DecryptVault(lookup, vault));
  EXPECT_EQ(opened.Key.Key, made.Key.Key);
  EXPECT_EQ(json::Encode(opened.Attrs), R"({"uuid":")" + made.UUID + R"(","name":"Work","type":"U","desc":""})");

  // A failed lookup ends the search with its own error, although the entry for ME could still be
  // opened; nullptr would have let the search go on.
  vault.Access[0].EncryptedBy = "broken";
  EXPECT_TRUE(FailsWith(DecryptVault(lookup, vault), "no keysets today"));
  vault.Access.clear();
  EXPECT_TRUE(FailsWith(DecryptVault(lookup, vault), "keyset " + theirs->UUID + " for vault " + made.UUID));

  // The combined entry is found by the key ID inside its message.
  vault.CombinedAccess = entries[1];
  vault.CombinedAccess->EncryptedBy = "broken";
  EXPECT_OK(DecryptVault(lookup, vault));

  auto bare = vault;
  bare.EncAttrs.reset();
  // bare keeps its access entries but has no attributes. Its error is reported ahead of the one
  // the empty vault would give.
  EXPECT_TRUE(FailsWith(DecryptVaults({vault, bare, model::Vault{}}, lookup), "missing encrypted message"));
  EXPECT_TRUE(FailsWith(DecryptVault(lookup, {}), "encKey not found for vault"));
  EXPECT_TRUE(FailsWith(made.NewGroupVaultAccess({}, 32), "group pubKey is nil, group must be fetched"));
}

TEST_F(VaultTest, ANewGroupOpensForItsCreatorAndForRecovery) {
  const auto keyset = MUST(keygen::GenerateKeysetV1());
  const auto group = MUST(NewGroup("U", "Ops", "", "ME", *mine, keyset, theirs->EncryptionKeyPair.PubKey()));
  EXPECT_EQ(MUST(group.Memberships.at(0).Keyset->DecryptV1(*mine)).UUID, group.ActiveKeysetUUID);
  EXPECT_EQ(MUST(group.RecoverableKeyset->DecryptV1(*theirs)).SymKey.Key, keyset.SymKey.Key);
  EXPECT_EQ(group.PubKey->KID, keyset.UUID);
}

}  // namespace
}  // namespace qx::local
