#include "plugins/profiles/profile.h"

#include "base/os/path.h"
#include "base/text/strings.h"
#include "core/uuid/uuid.h"
#include "plugins/registry/registry.h"

namespace qx::profiles {
namespace {

struct DiskProfile : Profile {
  std::optional<ItemDetails> Legacy;

  static void Describe(auto& self, auto& field) {
    Profile::Describe(self, field);
    field("credential", self.Legacy);
  }
};

Status validate(const Profile& profile) {
  if (!uuid::IsUpperShort(profile.AccountID)) return Fail("a profile requires a valid account UUID");
  for (const ProfileCredentialDetails& entry : profile.CredentialsDetails) {
    if (!uuid::IsShort(entry.VaultID) || !uuid::IsShort(entry.ItemID)) {
      return Fail("a profile needs credential details with valid vault and item UUIDS ");
    }
  }
  return {};
}

}  // namespace

std::string Profile::Encode() const { return json::Encode(*this, {.Indent = "\t"}); }

Profile ItemDetails::ToProfile() const {
  return {.AccountID = AccountID, .CredentialsDetails = {{.VaultID = VaultID, .ItemID = ItemID}}};
}

Result<Profile> NewProfileFromRawJSON(std::string_view text) {
  const auto stored = QX_TRY(json::Decode<DiskProfile>(text));
  Profile profile = stored.Legacy ? stored.Legacy->ToProfile() : Profile(stored);
  profile.EntrypointCmd = stored.EntrypointCmd;
  QX_TRY(validate(profile), "error parsing a profile from json, the file might have been corrupted");
  return profile;
}

Result<Profile> EnsureAllFieldsArePopulated(Profile profile, std::string_view name, const registry::Registry& plugins) {
  if (profile.CredentialsDetails.size() != 1) return profile;
  const auto [plugin, executable] = QX_TRY(plugins.GetByExecutable(name));
  if (executable.Uses.empty()) return Fail("{} has a profile but uses no credentials", Quote(name));

  const schema::CredentialUsage& usage = executable.Uses.front();
  ProfileCredentialDetails& entry = profile.CredentialsDetails.front();
  if (entry.ParentPlugin.empty() && entry.Type.empty()) {
    entry.ParentPlugin = plugin.Name;
    entry.Type = sdk::CredentialID(usage.Name);
  }
  if (entry.UsageID.empty()) entry.UsageID = usage.ID();
  return profile;
}

Result<std::string> FileIn(std::string_view directory, std::string_view name) {
  if (text::Contains(name, '/')) return Fail("invalid plugin profile name {}", Quote(name));
  return path::Join(directory, fmt::format("{}.json", name));
}

}  // namespace qx::profiles
