/*
 * Checks JSON records and the rules computed from them, from account types and vault permissions
 * to links, sessions and encrypted object data. Many tests decode a literal or fill a record, call
 * a method and compare the encoded result as text, so member order and the choice between null and
 * leaving a member out are part of what is checked. Some hashes and signatures are recomputed by
 * openssl or Python through Shell, independently of the code under test. In the session tests the
 * order of calls matters, because request IDs and the first error are state of the session.
 */
#include <unistd.h>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "core/settings/settings.h"
#include "records/decryptedvaultitem/details.h"
#include "records/model/account.h"
#include "records/model/item.h"
#include "records/model/item_link.h"
#include "records/model/provisioning.h"
#include "records/model/service_account.h"
#include "records/model/session.h"
#include "records/model/templates.h"
#include "records/model/vault_icons.h"
#include "security/keygen/keygen.h"
#include "support/testing.h"

namespace qx::model {
namespace {

TEST(Records, KeepAbsentApartFromZero) {
  EXPECT_THAT(json::Encode(MUST(json::Decode<PartialUser>(R"({"combinedPermissions":0})"))),
              EndsWith(R"("combinedPermissions":0})"));
  EXPECT_EQ(json::Encode(PartialUser{}), R"({"uuid":"","name":"","email":"","avatar":"","state":"","type":""})");

  // The text must come back unchanged. 9007199254740993 is 2^53 + 1, which a double can't hold,
  // and z stands before a in the archived key, so that part must keep both its digits and its
  // member order.
  const std::string vault =
      R"({"uuid":"v","type":"D","createdAt":"2024-01-02T03:04:05.5Z","updatedAt":"0001-01-01T00:00:00Z",)"
      R"("attrVersion":1,"contentVersion":2,"encAttrs":null,"archivedKeys":[{"z":1,"a":9007199254740993}],)"
      R"("activeItemCount":0,"clientAccess":18446744073709551615})";
  EXPECT_EQ(json::Encode(MUST(json::Decode<Vault>(vault))), vault);
  // 4294967296 is 2^32, one too many for contentVersion; decoding must fail and not wrap round to
  // 0.
  EXPECT_FALSE(json::Decode<Vault>(R"({"contentVersion":4294967296})").ok());
}

// Lists and maps that are always written say null when there is nothing in them; those that may be left out are.
TEST(Records, EmptyListsAndMapsAreNull) {
  EXPECT_EQ(json::Encode(ProvisionedUserCompletionRequest{}.ProvisionedKeys),
            R"({"vaultKeys":null,"groupKeysets":null})");
  EXPECT_EQ(json::Encode(TransferableKeys{}), R"({"keyset":null,"vaultKeys":null,"groupKeysets":null})");
  EXPECT_EQ(json::Encode(ProvisioningWorkspaceSettings{}), R"({"externalGroupIdMappings":null})");
  EXPECT_EQ(json::Encode(ProvisioningWorkspaceSettingsDEPRECATED{}), R"({"externalGroupIds":null})");
  EXPECT_EQ(json::Encode(CreateVaultPreflight{}),
            R"({"mandatoryGroupUuids":null,"adminGroupUuids":null,"enableAdminGroupsByDefault":false})");
  EXPECT_EQ(json::Encode(IconSet{}), R"({"version":"","icons":null})");
  EXPECT_THAT(json::Encode(Tier{}), EndsWith(R"("features":null})"));
  EXPECT_EQ(json::Encode(CreateProvisionedUserAccess{}), "{}");

  const TransferCompletionKeys keys{.VaultKeys = {{.VaultUUID = "v"}}};
  EXPECT_THAT(json::Encode(keys),
              ::testing::AllOf(HasSubstr(R"("vaultKeys":[{"vaultUuid":"v",)"), EndsWith(R"("groupKeysets":null})")));
  // Reading the null list back must give an empty list that is again written as null.
  EXPECT_EQ(json::Encode(MUST(json::Decode<TransferCompletionKeys>(json::Encode(keys)))), json::Encode(keys));
}

TEST(Account, TypeComesFromThePlanWhereThereIsOne) {
  // The type in the plan wins over the account's own, as in the third case, where B gives way. A
  // plan type of T is reported as U, though the same letter directly on the account stays T. The
  // name team-pro turns B into T but leaves F alone.
  for (const auto& [text, type] : std::map<std::string, std::string>{
           {R"({"type":"T"})", "T"},
           {R"({"type":"TT"})", "U"},
           {R"({"type":"B","tier":{"accountType":"T"}})", "U"},
           {R"({"tier":{"accountType":"B","name":"team-pro"}})", "T"},
           {R"({"tier":{"accountType":"F","name":"team-pro"}})", "F"},
           {R"({"tier":{"accountType":"B","name":"large"}})", "B"},
       }) {
    EXPECT_EQ(MUST(json::Decode<Account>(text)).AccountType(), type) << text;
  }
}

TEST(User, NamesAndStates) {
  EXPECT_EQ((User{.FirstName = " Ada ", .Name = "  "}).FullName(), "Ada");
  EXPECT_EQ((PartialUser{.Name = "Ada"}).FullName(), "");
  // A single word counts as the family name. Otherwise the trimmed name is divided at its first
  // space, and the double space inside King  Noel survives.
  EXPECT_EQ(User{.Name = "Ada"}.GivenAndFamilyName().Family, "Ada");
  EXPECT_EQ(User{.Name = " Ada King  Noel "}.GivenAndFamilyName().Family, "King  Noel");

  EXPECT_TRUE((User{.State = "A", .Type = "S"}).CanBeDeleted());
  EXPECT_FALSE((User{.State = "A", .Type = "R"}).CanBeDeleted());
  EXPECT_FALSE((User{.State = "A", .Type = "S"}).CanBeSuspended());
  EXPECT_FALSE(User{.State = "AT"}.IsActive());
  // Holding the provisioning permission isn't enough here: a user who is also an owner doesn't
  // count as a provision manager.
  EXPECT_FALSE(User{.CombinedPermissions = kPermissionProvisionPeople | kPermissionOwner}.IsProvisionManager());
}

TEST(Permissions, ChangesKeepTheirDependencies) {
  constexpr auto kGrant = ACLChange::kGrant;
  constexpr auto kRevoke = ACLChange::kRevoke;
  // Returns the new ACL in hexadecimal or the error text, so each case fits on one line. Both
  // entries carry the accessor a, once as a group with all of 0xFFFFFF and once as a user; picking
  // the entry by UUID alone would start from the wrong permissions.
  const auto change = [](std::string_view type, uint64_t acl, ACLChange change, std::string_view words) {
    const std::vector<VaultAccess> entries = {
        {.VaultUUID = "v", .AccessorType = "group", .AccessorUUID = "a", .ACL = 0xFFFFFF},
        {.VaultUUID = "v", .AccessorType = "user", .AccessorUUID = "a", .ACL = acl},
    };
    const auto result = type == "service"
                            ? CalculateNewServiceAccountVaultACL("a", "v", entries, change, text::Split(words, ","))
                            : CalculateNewVaultACL("a", "v", entries, type, text::Split(words, ","), "user", change);
    return result ? fmt::format("{:#x}", result->ACL) : result.error().Message();
  };
  EXPECT_EQ(change("B", 0, kGrant, "allow_editing,allow_viewing"), "0xf007f0");
  // Revoking clears just the bit for the named permission: 0x430 without 0x400 is 0x30. In the
  // next case the permission isn't held, so 0x20 stays as it is.
  EXPECT_EQ(change("B", 0x430, kRevoke, "view_item_history"), "0x30");
  EXPECT_EQ(change("B", 0x20, kRevoke, "print_items"), "0x20");
  EXPECT_EQ(change("service", 0, kGrant, "read_items,write_items"), "0x3e0");
  // An accessor with an ACL of 0 is turned away before the name is looked at, so nonsense isn't
  // what gets reported.
  EXPECT_EQ(change("B", 0, kRevoke, "nonsense"), "the accessor doesn't have any permissions");
  EXPECT_EQ(change("T", 0, kGrant, "create_items"),
            "the vault permission create_items is not valid for your account tier");
  EXPECT_EQ(change("service", 0, kGrant, "view_items"),
            "the vault permission view_items is not valid for service accounts");
  // Prerequisites are listed once for each requested permission, so two requests with the same
  // needs name them twice.
  EXPECT_EQ(change("B", 0x20, kGrant, "archive_items,delete_items"),
            "the permission(s) archive_items,delete_items are dependent on the permission(s) "
            "edit_items, view_and_copy_passwords, edit_items, view_and_copy_passwords");
  // Revoking works the other way round: it is refused while permissions that depend on this one
  // are still held, and the message lists those.
  EXPECT_THAT(change("B", 0xF007F0, kRevoke, "view_and_copy_passwords"),
              EndsWith(") edit_items, archive_items, delete_items, view_item_history, export_items, "
                       "copy_and_share_items, print_items"));
  EXPECT_THAT(change("F", 0xF007F0, kRevoke, "allow_viewing"), EndsWith(") allow_editing"));
  EXPECT_THAT(change("service", 0x1003E0, kRevoke, "read_items"), EndsWith(") write_items, share_items"));
  // Granting to an accessor with no entry succeeds; HadAccess tells the caller that there was none
  // before.
  EXPECT_FALSE(MUST(CalculateNewVaultACL("a", "v", {}, "B", {"view_items"}, "user", kGrant)).HadAccess);
}

TEST(Permissions, TheCombinedEntryAloneCounts) {
  Vault vault;
  // Without a combined entry the access list counts as a whole: 0x20 and 0x412 together give
  // 0x432. The unknown name doesn't spoil the answer.
  vault.Access = {{.ACL = 0x20}, {.ACL = 0x412}};
  EXPECT_TRUE(vault.HasPermissions({"view_items", "manage_vault", "unknown"}));
  EXPECT_FALSE(vault.HasPermissions({"allow_viewing"}));
  // Once set, the combined entry replaces the list, so 0x2 alone gives no read access although
  // 0x20 is still listed.
  vault.CombinedAccess = {.ACL = 0x2};
  EXPECT_FALSE(vault.AllowsReadAccess());
}

TEST(Icons, KeywordsAreSorted) {
  EXPECT_TRUE(std::ranges::is_sorted(IconKeywordList()));
  EXPECT_FALSE(IconFileForKeyword("Jet"));
}

TEST(SignIn, HashesAgreeWithOpenSSL) {
  // Each hash covers the two SHA-256 digests of its inputs joined together, not the joined texts.
  // The server's hash takes the client's finished base64url text as its second input, so the
  // client's must be computed first.
  const std::string expected = Shell(R"sh(
    h() { printf %s "$1" | openssl sha256 -binary; }
    pair() { { h "$1"; h "$2"; } | openssl sha256 -binary | basenc --base64url | tr -d '=\n'; }
    client=$(pair ABC123 SESSION); echo "$client $(pair SESSION "$client")")sh");
  const GetAuthResponse reply{.StatusText = "device-deleted", .SessionID = "SESSION", .AccountKeyUUID = "ABC123"};
  EXPECT_EQ(reply.ClientVerifyHash() + " " + reply.ServerVerifyHash() + "\n", expected);
  EXPECT_EQ(reply.Status(), LookupStatus::kDeviceDeleted);
  // Status texts are matched exactly; one that isn't recognised maps to kUnknown instead of
  // failing.
  EXPECT_EQ(GetAuthResponse{.StatusText = "OK"}.Status(), LookupStatus::kUnknown);
}

TEST(SignIn, RewritesChangeOnlyHostAndPort) {
  using Case = std::array<std::string_view, 3>;
  // Only the first label of the host changes; port, path and query stay, and an address without a
  // scheme gets https. A new name containing / or @ could reach beyond that label, so the address
  // is returned as it was.
  for (const auto& [address, domain, expected] : std::initializer_list<Case>{
           {"https://Old.torvane.example", "New", "https://New.torvane.example"},
           {"https://old.torvane.example:8443/a?b=c", "new", "https://new.torvane.example:8443/a?b=c"},
           {"old.torvane.example:8443", "new", "https://new.torvane.example:8443"},
           {"http://old", "new", "http://new"},
           {"https://Old.torvane.example", "x.example/", "https://Old.torvane.example"},
           {"https://old.torvane.example", "a@b", "https://old.torvane.example"},
       }) {
    EXPECT_EQ(TransformServerURLWithNewDomain(address, domain), expected);
  }
  // Here the port goes with the host: Old.example:1 loses its 1 when the new host names none, and
  // new.example:2 brings its own. Scheme and path are kept.
  for (const auto& [address, host, expected] : std::initializer_list<Case>{
           {"Old.example:1", "new.example", "https://new.example"},
           {"http://old.example/a", "new.example:2", "http://new.example:2/a"},
           {"https://old.example", "[::1]:2", "https://[::1]:2"},
           {"Old.example", "new.example:port", "https://old.example"},
           {"Old.example", "a@b", "Old.example"},
           {"Old.example", "a/b", "Old.example"},
       }) {
    EXPECT_EQ(TransformServerURLWithNewHost(address, host), expected);
  }
}

TEST(Templates, MakeEmptyDetails) {
  const auto templates = MUST(json::Decode<Templates>(R"({"templates":[
    {"uuid":"001","singularName":"Login"},
    {"uuid":"114","singularName":"Key","attrs":{
      "localizedStrings":{"__title__":"SSH Key","set.main":"Main","born":""},
      "contents":[{"set":"main","title":"unused","fields":[
        {"name":"born","type":"date","title":"Born"},{"name":"at","type":"address"},{"name":"pin","type":"concealed"}]}]}}]})"));
  EXPECT_EQ(templates.TemplateWithName("ssh  key"), nullptr);
  // The localized __title__ takes the place of singularName, so this template is known as SSH Key
  // and no longer as Key.
  EXPECT_EQ(templates.TemplateWithName("Key"), nullptr);
  EXPECT_THAT(templates.ItemDetailsFromTemplateName("LOGIN")->LoginFields, SizeIs(2));

  const auto details = *templates.ItemDetailsFromTemplateName("sshkey");
  EXPECT_EQ(details.Family, decryptedvaultitem::DetailsFamily::kGeneric);
  const auto& section = details.Sections.at(0);
  // The localized text set.main goes before the section's own title. For born it is empty, so the
  // field falls back to the title Born.
  EXPECT_EQ(section.Title, "Main");
  EXPECT_EQ(section.Fields.at(0).T, "Born");
  // The empty value depends on the field type: null for a date, an object with empty parts for an
  // address, and an empty string for concealed text.
  EXPECT_TRUE(section.Fields.at(0).V.IsNull());
  EXPECT_EQ(section.Fields.at(1).V["zip"], json::Value(""));
  EXPECT_EQ(section.Fields.at(2).V, json::Value(""));
}

TEST(ItemLink, ReadsWhatItWrites) {
  const std::string base = fmt::format("https://{}/open/i", settings::kItemLinkHost);
  const std::string link = ItemLinkInfo{.VaultUUID = "v&", .ItemUUID = "i", .Host = "a b"}.String();
  // Parameters are sorted by name, and an empty one is still written. Escaping follows query
  // rules, so a space becomes + and & becomes %26.
  EXPECT_EQ(link, base + "?a=&h=a+b&i=i&v=v%26");
  EXPECT_EQ(MUST(NewItemLinkInfo(link))->String(), link);
  EXPECT_TRUE(FailsWith(NewItemLinkInfo(base + "?a=1&v=2"), "missing the item identifier"));
  // A text that is no item link gives a successful but empty result, even with a stray percent
  // sign. An error is kept for item links that lack a part, as above.
  for (const std::string& other :
       {base + "/x", std::string("https://other.example/open/i"), std::string("100% name")}) {
    EXPECT_FALSE(MUST(NewItemLinkInfo(other))) << other;
  }
}

TEST(FileReference, AgreesWithOpenSSL) {
  const auto key = crypto::ImportRawSymmetricKey("raw-key", "kid");
  // The signature is an HMAC-SHA256 over key ID, file, item and version joined without separators,
  // in base64url without padding.
  EXPECT_EQ(MUST(FileReferenceForFile("file", &key, "item", 0)).Signature,
            Shell("printf kidfileitem0 | openssl sha256 -hmac raw-key -binary | basenc --base64url | tr -d '=\n'"));
}

TEST(ServiceAccountToken, RegistersTheClaims) {
  jwt::SAJWT claims{.Subject = "s", .Expiry = time::Time::FromUnix(60, 5), .ID = "j", .Vaults = {{"v", 48}}};
  // No audience at all fails with the same message as several would, since exactly one has to be
  // copied into the request.
  EXPECT_TRUE(FailsWith(RegisterServiceAccountTokenRequest::FromSAJWT("n", "k", claims, "h"), "Multiple JWT"));
  claims.Audience = {"aud"};
  EXPECT_TRUE(FailsWith(RegisterServiceAccountTokenRequest::FromSAJWT("n", "k", claims, ""), "signatureHash"));
  // The expiry is written in whole seconds; the 5 passed beyond the 60 doesn't appear.
  EXPECT_EQ(json::Encode(MUST(RegisterServiceAccountTokenRequest::FromSAJWT("n", "k", claims, "h"))),
            R"({"name":"n","subject":"s","account_uuid":"","token_info":{"jti":"j","issuer":"","audience":"aud",)"
            R"("expiry":"1970-01-01T00:01:00Z","vaults":[{"u":"v","a":48}],"signatureHash":"h"},"kid":"k"})");
}

TEST(Session, SurvivesItsFileWithRisingRequestIDs) {
  Session session("https://a.example", "ID", crypto::SecretBytes("key!"), std::nullopt, "ACCOUNT", "USER");
  EXPECT_FALSE(session.MarshalJSON().ok());
  session.MUK = crypto::MUKFromRawBytes("muk");
  const uint64_t first = std::stoull(session.NextRequestID());
  // The low byte of a request ID comes from the process ID and the count sits above it, so
  // consecutive IDs differ by 256 and keep that byte.
  EXPECT_EQ(first & 0xFF, getpid() & 0xFFu);
  EXPECT_EQ(std::stoull(session.NextRequestID()), first + 256);

  const std::string stored = MUST(session.MarshalJSON());
  Session loaded;
  // Padded base64 is accepted on reading, though writing leaves the padding out.
  ASSERT_OK(loaded.UnmarshalJSON(text::ReplaceAll(stored, "a2V5IQ", "a2V5IQ==")));
  // A failed load must not leave half of its values behind: OTHER was readable, yet the next line
  // expects the earlier session unchanged.
  EXPECT_FALSE(loaded.UnmarshalJSON(R"({"uuid":"OTHER","encodedMuk":"!"})").ok());
  EXPECT_EQ(MUST(loaded.MarshalJSON()), stored);
  // The count continues from the stored one, so a reloaded session doesn't repeat an ID already
  // used.
  EXPECT_GT(std::stoull(loaded.NextRequestID()), first + 256);

  ASSERT_OK(loaded.UnmarshalJSON("{}"));
  // Without a stored count the start lies below 2^60, which leaves ample room to count up in 64
  // bits.
  EXPECT_LT(std::stoull(loaded.NextRequestID()), uint64_t{1} << 60);

  session.SetAuthErr(Error("first"));
  session.SetAuthErr(Error("second"));
  EXPECT_EQ(session.AuthError()->Message(), "first");
}

TEST(Session, ThrottlingTokenLastsAnHour) {
  Session session;
  ThrottleSecret secret{.Secret = paseto::SecretKey::Generate()};
  EXPECT_TRUE(FailsWith(session.GenerateThrottleToken(secret), "No throttle secret UUID"));
  secret.UUID = "id";
  ASSERT_OK(session.GenerateThrottleToken(secret));
  // The assertion text isn't part of the token, so signer and verifier must both supply it. The
  // script below rebuilds the signed bytes from header, message, footer and assertion, each
  // preceded by its length in 8 little-endian bytes, and takes the last 64 bytes of the body as
  // the signature.
  const auto token =
      MUST(paseto::Verify(session.GetThrottleToken(), secret.Secret->PublicKey(), "qx throttling token"));
  EXPECT_EQ(token.Footer, R"({"kid":"id"})");
  // The published vector of the PASETO tests has neither footer nor assertion.
  Shell(fmt::format(R"py(/usr/bin/python3 - {} {} <<'END'
import base64, struct, sys
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
key, body, footer = (base64.urlsafe_b64decode(part + "==") for part in [sys.argv[1], *sys.argv[2].split(".")[2:]])
pieces = [b"v4.public.", body[:-64], footer, b"qx throttling token"]
signed = struct.pack("<Q", 4) + b"".join(struct.pack("<Q", len(piece)) + piece for piece in pieces)
Ed25519PublicKey.from_public_bytes(key).verify(body[-64:], signed)
END)py",
                    base64::RawURLEncode(secret.Secret->PublicKey()), session.GetThrottleToken()));
  EXPECT_THAT(MUST(token.GetString("iat")), EndsWith("Z"));
  EXPECT_EQ(MUST(token.GetTime("exp")) - MUST(token.GetTime("iat")), 1h);
}

TEST(ObjectData, OnlyEntitledAccessorsCanReadIt) {
  const auto parent = MUST(keygen::GenerateKeysetV1());
  const auto parentKey = parent.EncryptionKeyPair.PubKey();
  objects::DataValueConnectCreateToken value;
  value.SPriKey = parent.SigningKeyPair->JWK();
  value.Token = "secret";

  // Copies travel as JSON, where the two forms are told apart.
  const auto open = [](const auto& copy, const crypto::Keysets& keysets) -> Result<std::string> {
    // A copy without the secret decrypts successfully and leaves Token empty. An empty string
    // therefore means not entitled, while an error means that decryption failed.
    objects::DataValueConnectCreateToken read;
    QX_TRY(MUST(json::Decode<ObjectDataTransition>(json::Encode(copy))).Data->Decrypt(keysets, read));
    return read.Token;
  };

  const auto manager = MUST(NewObjectDataAccessDeprecated("t", "group", "g", "scope:manage", &parentKey, {}));
  // The second accessor shares the first one's keys and differs in its ACL alone, so the different
  // results below come from the entitlement and not from a missing key.
  auto other = manager;
  other.ACL = {"scope:some"};
  const crypto::Keysets keysets = {MUST(manager.EncKeyset.Decrypt(parent))};
  const auto older = MUST(EncryptObjectDataDeprecated("t", "o", value, {manager, other}, {}));
  EXPECT_EQ(MUST(open(older[0], keysets)), "secret");
  EXPECT_EQ(MUST(open(older[1], keysets)), "");
  EXPECT_TRUE(FailsWith(open(older[0], {}), "no keyset found with KID " + manager.KID));

  const auto keyset = std::make_shared<crypto::KeysetV2>(MUST(parent.ToV2()));
  const ObjectDataAccess accessor{.EncKeyset = MUST(keyset->EncryptSelf(parent)), .ACL = {"scope:some"}};
  // In this form the last argument decides: the same accessor reads the secret when token-create
  // is listed and gets an empty value when the list is empty.
  EXPECT_EQ(MUST(open(MUST(EncryptObjectData("t", "o", value, {accessor}, {"token-create"}))[0], {keyset})), "secret");
  EXPECT_EQ(MUST(open(MUST(EncryptObjectData("t", "o", value, {accessor}, {}))[0], {keyset})), "");
}

TEST(ObjectData, AbsentMembersNeverCrash) {
  const auto decrypt = [](std::string_view text) {
    objects::DataValueEmpty target;
    // MUST covers the decoding, so absent members have to pass that stage and be reported by
    // Decrypt.
    return MUST(json::Decode<EncryptedObjectDataValueTransition>(text)).Decrypt({}, target);
  };
  const auto marker = MUST(EncryptObjectData("t", "o", objects::DataValueServiceAccountUserManaged(), {{}}, {}));
  EXPECT_OK(decrypt(json::Encode(marker[0].Data)));
  EXPECT_TRUE(FailsWith(decrypt(R"({"dataType":"full"})"), "failed to GetEncryptedBy for object data"));
  // A null encKey is told apart from an absent one: it gets as far as decrypting the data key and
  // fails there.
  EXPECT_TRUE(FailsWith(decrypt(R"({"dataType":"full","encKey":null})"), "failed to DecryptV1 data key"));
  // An accessor that is entitled to the secret but has no keyset makes the call fail, so the
  // secret isn't written out for it.
  EXPECT_FALSE(EncryptObjectData("t", "o", objects::DataValueConnectCreateToken(), {{}}, {"token-create"}).ok());
}

TEST(ObjectData, OlderValuesAreWrittenInTheCurrentForm) {
  const auto value = MUST(objects::DataValueForType("full"));
  ASSERT_OK(json::DecodeInto(R"({"signingKey":{"crv":"P-256","key_ops":["verify","sign"]},"token":"t"})", *value));
  // The old member name signingKey is read but written as sPriKey, and a private key keeps only
  // sign among its operations.
  EXPECT_EQ(json::ToValue(*value)["sPriKey"]["key_ops"], json::Value(json::Array{"sign"}));
  EXPECT_TRUE(FailsWith(objects::DataValueForType("other"), "unknown data type"));
}

}  // namespace
}  // namespace qx::model
