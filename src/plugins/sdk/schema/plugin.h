#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/sdk/names.h"
#include "plugins/sdk/operations.h"
#include "plugins/sdk/url.h"

// The records that every plugin is written in. They are built once and then only read. Describe leaves the operations
// out: it gives the form in which a local plugin sends its record.
namespace qx::schema {

struct Charset {
  bool Uppercase = false;
  bool Lowercase = false;
  bool Digits = false;
  bool Symbols = false;
  std::string Specific;  // further characters, in UTF-8

  static void Describe(auto& self, auto& field) {
    field("Uppercase", self.Uppercase);
    field("Lowercase", self.Lowercase);
    field("Digits", self.Digits);
    field("Symbols", self.Symbols);
    field("Specific", self.Specific);
  }
};

// The shape of a valid value. It only describes: no value is ever checked against it.
struct ValueComposition {
  int Length = 0;  // in characters, the prefix included; 0 when it is not fixed
  schema::Charset Charset;
  std::string Prefix;

  static void Describe(auto& self, auto& field) {
    field("Length", self.Length);
    field("Charset", self.Charset);
    field("Prefix", self.Prefix);
  }
};

struct CredentialField {
  sdk::FieldName Name;
  std::vector<std::string> AlternativeNames;  // under which an item's field is accepted too
  std::string MarkdownDescription;
  bool Secret = false;
  bool Optional = false;
  std::optional<ValueComposition> Composition;

  static void Describe(auto& self, auto& field) {
    field("Name", self.Name);
    field("AlternativeNames", self.AlternativeNames);
    field("MarkdownDescription", self.MarkdownDescription);
    field("Secret", self.Secret);
    field("Optional", self.Optional);
    field("Composition", self.Composition);
  }
};

struct CredentialType {
  sdk::CredentialName Name;
  std::vector<CredentialField> Fields;  // in the order in which they are shown and asked for
  sdk::URL DocsURL;
  sdk::URL ManagementURL;  // where a user creates such credentials
  sdk::Importer Importer;
  sdk::ProvisionerPtr DefaultProvisioner;

  sdk::CredentialTypeID ID() const { return sdk::CredentialID(Name); }

  // The first field of exactly that name, or null. Alternative names are not searched.
  const CredentialField* Field(std::string_view name) const;

  static void Describe(auto& self, auto& field) {
    field("Name", self.Name);
    field("Fields", self.Fields);
    field("DocsURL", self.DocsURL);
    field("ManagementURL", self.ManagementURL);
  }
};

// Lets the user pick the credential types, instead of the plugin naming one.
struct CredentialSelection {
  std::string ID;
  bool IncludeAllCredentials = false;  // those of every plugin; nothing else is supported
  bool AllowMultiple = false;

  static void Describe(auto& self, auto& field) {
    field("ID", self.ID);
    field("IncludeAllCredentials", self.IncludeAllCredentials);
    field("AllowMultiple", self.AllowMultiple);
  }
};

struct CredentialUsage {
  sdk::CredentialName Name;         // empty for a selection
  std::string Plugin;               // that defines the type; empty for the executable's own
  sdk::ProvisionerPtr Provisioner;  // in place of the type's default
  std::string Description;          // shown before the credential is chosen
  std::optional<CredentialSelection> SelectFrom;
  sdk::NeedsAuthentication NeedsAuth;  // false leaves this credential out of a call
  bool Optional = false;

  // As profiles store it: "api_key", "api_key|aws", or the selection's.
  std::string ID() const;

  static void Describe(auto& self, auto& field) {
    field("Name", self.Name);
    field("Plugin", self.Plugin);
    field("Description", self.Description);
    field("SelectFrom", self.SelectFrom);
    field("Optional", self.Optional);
  }
};

struct Executable {
  std::vector<std::string> Runs;  // the command words
  std::string Name;
  std::vector<CredentialUsage> Uses;
  sdk::URL DocsURL;
  sdk::NeedsAuthentication NeedsAuth;

  std::string Command() const;

  static void Describe(auto& self, auto& field) {
    field("Runs", self.Runs);
    field("Name", self.Name);
    field("Uses", self.Uses);
    field("DocsURL", self.DocsURL);
  }
};

struct PlatformInfo {
  std::string Name;
  sdk::URL Homepage;

  static void Describe(auto& self, auto& field) {
    field("Name", self.Name);
    field("Homepage", self.Homepage);
  }
};

struct Plugin {
  std::string Name;  // the id: lower-case letters and digits
  PlatformInfo Platform;
  std::vector<CredentialType> Credentials;  // none or one
  std::vector<Executable> Executables;

  // The short form shown to users: platform name and management URL. Empty for a plugin without a credential type.
  std::string MarshalJSON() const;

  static void Describe(auto& self, auto& field) {
    field("Name", self.Name);
    field("Platform", self.Platform);
    field("Credentials", self.Credentials);
    field("Executables", self.Executables);
  }
};

}  // namespace qx::schema

// Compiled once rather than in each of the catalog's files.
extern template class std::vector<qx::schema::CredentialField>;
extern template class std::vector<qx::schema::CredentialType>;
extern template class std::vector<qx::schema::CredentialUsage>;
extern template class std::vector<qx::schema::Executable>;
