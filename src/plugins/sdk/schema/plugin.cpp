#include "plugins/sdk/schema/plugin.h"

#include "base/json/writer.h"
#include "base/list/list.h"
#include "base/text/strings.h"

template class std::vector<qx::schema::CredentialField>;
template class std::vector<qx::schema::CredentialType>;
template class std::vector<qx::schema::CredentialUsage>;
template class std::vector<qx::schema::Executable>;

namespace qx::schema {

const CredentialField* CredentialType::Field(std::string_view name) const {
  return list::Find(Fields, name, &CredentialField::Name);
}

std::string CredentialUsage::ID() const {
  if (Name.empty()) return SelectFrom ? SelectFrom->ID : "";
  return sdk::CredentialID(Name) + (Plugin.empty() ? "" : "|" + Plugin);
}

std::string Executable::Command() const { return text::Join(Runs, " "); }

std::string Plugin::MarshalJSON() const {
  if (Credentials.empty()) return "";
  json::Writer writer;
  writer.BeginObject();
  writer.Key("platform_name");
  writer.String(Platform.Name);
  if (const sdk::URL& link = Credentials.front().ManagementURL; !link.empty()) {
    writer.Key("management_url");
    writer.String(link.String());
  }
  writer.EndObject();
  return writer.Take();
}

}  // namespace qx::schema
