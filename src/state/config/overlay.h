/*
 * Forwards each virtual method of Config to a shared base, so that a derived class overrides only
 * the answers it wants to change. Environment does so for a single getter; everything else, all
 * setters included, still reaches the base. HasAccount and FindAccountByHostAndEmail need no
 * forwarding, as Config builds them on ListAccounts, and an override of that would reach them too.
 */
#pragma once

#include <memory>

#include "state/config/config.h"

namespace qx::config {

// Passes everything on to another configuration. Derive from it to answer some questions differently.
class Overlay : public Config {
 public:
  // The base must not be null, since every method uses it unchecked.
  explicit Overlay(std::shared_ptr<Config> base) : base_(std::move(base)) {}

  std::string Location() const override { return base_->Location(); }
  std::vector<AccountInformation> ListAccounts(std::string_view filter) const override {
    return base_->ListAccounts(filter);
  }
  std::string LastSignedInAccountName() const override { return base_->LastSignedInAccountName(); }
  Status UpdateAccount(const AccountInformation& account) override { return base_->UpdateAccount(account); }
  Status RemoveAccount(const AccountInformation& account) override { return base_->RemoveAccount(account); }
  Status SetAccountProvisioning(std::string_view shorthand, std::string_view tokenRef, std::string_view url) override {
    return base_->SetAccountProvisioning(shorthand, tokenRef, url);
  }
  std::string GetDeviceUUID() const override { return base_->GetDeviceUUID(); }
  Status SetDeviceUUID(std::string_view uuid) override { return base_->SetDeviceUUID(uuid); }
  Result<std::string> KeepDeviceUUID(std::string_view uuid) override { return base_->KeepDeviceUUID(uuid); }
  bool GetSystemAuthEnabled() const override { return base_->GetSystemAuthEnabled(); }
  bool IsSystemAuthUserControlled() const override { return base_->IsSystemAuthUserControlled(); }
  std::string GetSystemAuthLatestSignInUser() const override { return base_->GetSystemAuthLatestSignInUser(); }
  Status SetSystemAuthLatestSignInUser(std::string_view userUUID) override {
    return base_->SetSystemAuthLatestSignInUser(userUUID);
  }
  bool GetDismissedSystemAuthPrompt() const override { return base_->GetDismissedSystemAuthPrompt(); }
  Status SetDismissedSystemAuthPrompt(bool dismissed) override {
    return base_->SetDismissedSystemAuthPrompt(dismissed);
  }

 private:
  // Shared, so changes made through another holder of the same base show here at once.
  std::shared_ptr<Config> base_;
};

// Lets QX_BIOMETRIC_UNLOCK_ENABLED switch the desktop-app integration on or off.
class Environment final : public Overlay {
 public:
  using Overlay::Overlay;
  // Asks for the variable at each call and falls back to the base when it gives no value.
  bool GetSystemAuthEnabled() const override;
};

}  // namespace qx::config
