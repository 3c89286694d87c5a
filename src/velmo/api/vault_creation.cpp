
/*
 * Creates a vault for the signed-in user. The service's preflight reply names the groups that must
 * or may get access; these become accessor descriptors with their rights, an icon is uploaded, and
 * the vault is encrypted and sent. Sending comes last, so a failure in an earlier step leaves no
 * vault behind, though an icon may already have been uploaded by then.
 */
#include "base/list/list.h"
#include "base/log/log.h"
#include "platform/http/client.h"
#include "records/model/vault_icons.h"
#include "security/random/random.h"
#include "velmo/api/account.h"
#include "velmo/api/client.h"
#include "velmo/api/groups.h"
#include "velmo/api/keysets.h"
#include "velmo/api/vaults.h"

namespace qx::api {
namespace {

constexpr uint64_t kManageACL = 0x2;
// The lowest 31 bits are all set, so this includes kManageACL.
constexpr uint64_t kCreatorACL = 0x7FFFFFFF;

struct PreflightGroup {
  std::string UUID;
  bool Mandatory = false;
};

// Lists the mandatory groups first, whatever the option says, then the administrators' groups if
// they are wanted. With mandatory groups a and b, administrators' groups b and c, and kAllow, the
// result is a and b as mandatory and c as not.
std::vector<PreflightGroup> preflightGroups(const model::CreateVaultPreflight& preflight, AdminManageOption admins) {
  std::vector<PreflightGroup> groups;
  for (const std::string& uuid : preflight.MandatoryGroupUUIDs) groups.push_back({uuid, true});
  // Only kAccountDefault looks at the account's setting; kAllow and kDeny override it.
  const bool withAdmins = admins == AdminManageOption::kAllow ||
                          (admins == AdminManageOption::kAccountDefault && preflight.EnableAdminGroupsByDefault);
  if (!withAdmins) return groups;
  for (const std::string& uuid : preflight.AdminGroupUUIDs) {
    // A group in both lists keeps just its mandatory entry. A second one would give the vault two
    // descriptors for the same group.
    if (!list::Contains(preflight.MandatoryGroupUUIDs, uuid)) groups.push_back({uuid, false});
  }
  return groups;
}

// Nothing means that the type alone does not decide, and GroupACL has to go on to the policy.
std::optional<uint64_t> aclOfGroupType(std::string_view type) {
  using namespace model::group_type;
  if (type == kRecovery) return kRecoveryGroupACL;
  if (type == kOwners || type == kAdministrators || type == kExternalAccountManagers) return kManageACL;
  return std::nullopt;
}

struct PolicyDefinition {
  std::vector<std::string> GroupUUIDs;

  // The quoted name is the field's spelling in the reply, which differs from the member's.
  static void Describe(auto& self, auto& field) { field("groupUuids", self.GroupUUIDs); }
};

struct DefaultPermissionsPolicy {
  PolicyDefinition Definition;

  static void Describe(auto& self, auto& field) { field("definition", self.Definition); }
};

// Asks for the account's policy only when a group's type does not settle its rights, and then once.
class GroupACLResolver {
 public:
  explicit GroupACLResolver(const Client& client) : client_(client) {}

  // Tries the type first, then the policy, and otherwise fails, which ends the creation. The
  // policy counts for mandatory groups only, so an optional group of an unlisted type fails
  // without a request.
  Result<uint64_t> GroupACL(const PreflightGroup& group, std::string_view type) {
    if (const auto acl = aclOfGroupType(type)) return *acl;
    // An empty policy still fills policy_, so it is not asked for again. A failed request returns
    // here and leaves policy_ unset.
    if (group.Mandatory && !policy_) policy_ = QX_TRY(fetchPolicyGroupUUIDs());
    // Can be true for an optional group too, when an earlier mandatory one has fetched the policy.
    // That grants nothing and shows only in the log.
    const bool onPolicy = policy_ && list::Contains(*policy_, group.UUID);
    if (group.Mandatory && onPolicy) return kManageACL;
    log::Debug(fmt::format("newVault: no permissions for group {} of type '{}' (mandatory: {}, on policy: {})",
                           group.UUID, type, group.Mandatory, onPolicy));
    return Fail("default permissions not defined for group type '{}'", type);
  }

 private:
  Result<std::vector<std::string>> fetchPolicyGroupUUIDs() const {
    request::Request call = QX_TRY(client_.Bind(endpoint::GetVaultDefaultPermissionsPolicy()));
    DefaultPermissionsPolicy policy;
    if (const Status read = call.DoEncrypted(&policy); !read) {
      const Error error = Fail("failed to get vault default permissions policy: {}", read.error());
      log::Debug(fmt::format("newVault: {}", error));
      return error;
    }
    std::vector<std::string>& uuids = policy.Definition.GroupUUIDs;
    log::Debug(fmt::format("newVault: vault default permissions policy lists {} group(s)", uuids.size()));
    // uuids is a reference into the local policy, so without std::move the list would be copied on
    // return.
    return std::move(uuids);
  }

  // Held by reference: the client has to outlive the resolver.
  const Client& client_;
  std::optional<std::vector<std::string>> policy_;
};

Result<std::vector<local::VaultAccessDescriptor>> newVaultAccessors(Hub& hub,
                                                                    const std::vector<PreflightGroup>& groups) {
  const auto account = QX_TRY(hub.Account().GetInfo({model::account_attr::kGroups, model::account_attr::kMe}));
  if (!account.Me) return ErrNoSignedInUser;
  const auto keyset = QX_TRY(hub.KeysetController().RequireActiveKeyset());
  // The creator comes first, with full rights and the user's own active keyset, so the vault can
  // be opened by its maker even when no group is added.
  std::vector descriptors = {
      local::NewVaultAccessDescriptor(model::accessor_type::kUser, account.Me->UUID, kCreatorACL, keyset)};

  GroupACLResolver resolver(hub.Client());
  for (const PreflightGroup& wanted : groups) {
    // The public key is requested because the group's descriptor is made from this record. Each
    // group costs one request, and the first that fails ends the whole creation.
    const auto group = QX_TRY(hub.Groups().GetByUUID(wanted.UUID, {model::group_attr::kPubkey}));
    // A reply can succeed and still carry no group, which shows as an empty UUID.
    if (group.UUID.empty()) return Fail("no group found for uuid '{}'", wanted.UUID);
    const uint64_t acl = QX_TRY(resolver.GroupACL(wanted, group.Type));
    descriptors.push_back(QX_TRY(local::NewGroupVaultAccessDescriptor(group, acl)));
  }
  return descriptors;
}

// Outside the session: the address may be anyone's. The client refuses every scheme but http and https.
Result<std::string> downloadVaultIcon(const model::Icon& icon) {
  http::Response reply = QX_TRY(http::Client{}.Get(icon.URL));
  // Any status other than 200 is a failure, even another 2xx.
  if (reply.StatusCode != 200) return Fail("failed to download icon {}: {}", Quote(icon.URL), reply.StatusLine());
  return std::move(reply.Body);
}

// The keyword gives a file name, and the first icon whose URL ends with that name is downloaded.
// There are two ways to find nothing: the keyword is not known here, or the service's set has no
// such file.
Result<std::string> getIconByKeyword(const Client& client, std::string_view keyword) {
  const auto set = QX_TRY(client.Send<model::IconSet>(endpoint::GetIcons("vaults")));
  const std::optional<std::string_view> file = model::IconFileForKeyword(keyword);
  if (!file) return Fail("no icon for keyword {} found, see --help for a listing", keyword);
  for (const model::Icon& icon : set.Icons) {
    if (icon.URL.ends_with(*file)) return downloadVaultIcon(icon);
  }
  return Fail("icon with keyword {} not found, see --help for a listing", keyword);
}

// Nobody asked for this icon, so the vault goes without when there is none to be had.
Result<std::string> uploadRandomIconFromPreflight(AccountAPI& account, const model::CreateVaultPreflight& preflight) {
  if (!preflight.IconSet || preflight.IconSet->Icons.empty()) return "";
  const std::vector<model::Icon>& icons = preflight.IconSet->Icons;
  // The cast matters where char is signed: a byte of 200 would read as -56, and with it stays 200,
  // which among 60 icons picks index 20. The check above keeps the divisor from being zero.
  Result<std::string> image = downloadVaultIcon(icons[static_cast<uint8_t>(random::NBytes(1)[0]) % icons.size()]);
  // Only a failed download is passed over. An upload that fails is returned as an error and stops
  // the creation.
  if (!image) return "";
  return account.UploadUnencryptedImage(*std::move(image));
}

}  // namespace

Result<model::Vault> VaultAPI::Create(std::string_view name, std::string_view description, std::string_view iconKeyword,
                                      AdminManageOption admins) const {
  const auto preflight =
      QX_TRY(client_.Send<std::optional<model::CreateVaultPreflight>>(endpoint::CreateVaultPreflight()));
  if (!preflight) return Fail("create vault preflight cannot be nil");
  const auto accessors = QX_TRY(newVaultAccessors(hub_, preflightGroups(*preflight, admins)));
  // An icon that was asked for has to be found and uploaded, or the creation fails. The random one
  // may come back as an empty string, which becomes the avatar.
  std::string avatar =
      QX_TRY(iconKeyword.empty() ? uploadRandomIconFromPreflight(hub_.Account(), *preflight) : UploadIcon(iconKeyword));

  local::DecryptedVault vault = QX_TRY(local::NewVault(name, model::vault_type::kUserCreated, accessors));
  // The description and avatar have to be set before Encrypt, whose result is what gets sent and
  // returned.
  vault.Attrs.Desc = description;
  vault.Attrs.Avatar = std::move(avatar);
  model::Vault encrypted = QX_TRY(vault.Encrypt());
  QX_TRY(sendChange(endpoint::CreateVault(encrypted)));
  return encrypted;
}

Result<std::string> VaultAPI::UploadIcon(std::string_view keyword) const {
  return hub_.Account().UploadUnencryptedImage(QX_TRY(getIconByKeyword(client_, keyword)));
}

}  // namespace qx::api
