#include "base/text/unicode.h"
#include "command/deprecation.h"
#include "command/item/display.h"
#include "command/item/editing.h"
#include "command/item/saving.h"
#include "command/ssh/ssh.h"
#include "records/decryptedvaultitem/category.h"
#include "records/decryptedvaultitem/ssh_key.h"
#include "secrets/search/vault.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Generate an Ed25519 (default) or RSA key, and save it in your Personal, Private,
or Employee vault.

The item holds the private key, the public key and the fingerprint. It is printed
with the private key redacted.)";

Result<local::DecryptedVault> personalVault(velmo::API& api) {
  auto vaults = api.Vaults().GetAll();
  if (!vaults) return Fail("cannot get vaults: {}", vaults.error().Message());
  if (auto personal = FirstPersonalVault(*std::move(vaults))) return *std::move(personal);
  return Fail("could not find personal vault");
}

class sshGenerateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "generate", .Short = "Generate an SSH key and save it in Torvane", .Long = kHelp};
    cmd.Flags.Add("type", keyType_, "The algorithm to use to generate the key - either Ed25519 or RSA.");
    cmd.Flags.Add("bits", keyLength_,
                  "The key size to use when generating the key using RSA, cannot be used with Ed25519. Supported "
                  "values are 2048, 3072 or 4096.");
    cmd.Flags.Add("title", title_, "The title of the item containing the SSH Key. ");
  }

  Status Validate() override {
    if (text::EqualFold(keyType_, "rsa") && keyLength_ != 2048 && keyLength_ != 3072 && keyLength_ != 4096) {
      return Fail("unsupported RSA key size. Supported values are 2048, 3072 and 4096");
    }
    return {};
  }

  Status Run() override {
    const sshgen::SSHKeyType type = QX_TRY(sshgen::KeyType(keyType_));
    if (type == sshgen::SSHKeyType::kEd25519 && Given("bits")) {
      return Fail("cannot set key size when using the Ed25519 key generation algorithm");
    }
    const sshgen::KeyPair key = QX_TRY(sshgen::New(type, keyLength_));

    const auto api = QX_TRY(deps_.InitSession());
    local::DecryptedVault vault = QX_TRY(personalVault(*api));
    // The references must name the vault as a lookup does.
    QX_TRY(search::NamePersonalVaults(*api, {&vault, 1}));
    auto item = QX_TRY(local::NewDecryptedVaultItem(vault.UUID, category::kSSHKey, SSHKeyDetails(key)));
    item.SetTitle(title_);
    QX_TRY(CreateItemOnServer(*api, vault, item));

    output::Item record = RecordOf(item, vault);
    std::erase_if(record.Fields,
                  [](const output::ItemField& field) { return field.ID == decryptedvaultitem::kPrivateKeyField; });
    PrintCommandDeprecationWarning(deps_.IO(), "qx ssh generate", "qx item create --category ssh");
    return deps_.Printer().Print(record);
  }

 private:
  std::string keyType_ = "Ed25519";
  int keyLength_ = 4096;
  std::string title_ = "SSH Key";
};

}  // namespace

void RegisterSSHGenerate(cli::Command& parent, Dependencies& deps) { Add<sshGenerateCommand>(parent, deps); }

}  // namespace qx::command
