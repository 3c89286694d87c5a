/*
 * Builds the item templates from a constant table with one row per category. StandardTemplates
 * walks the rows in order, splits a row's field text at blanks and has fieldOf turn each piece
 * into a model field. The result is built anew on every call, so callers share no state through
 * it.
 */
#include "sandbox/service/templates.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::sandbox {
namespace {

// The order of the rows is the order of the templates in the result. A description must hold no
// blank, since blanks separate the fields of a row.
constexpr struct {
  std::string_view Code;
  std::string_view Name;
  std::string_view
      Fields;  // each is name[:kind[:label]], the kind being "string" by default; "_" is a blank in a label
} kCategories[] = {
    {"001", "Login", ""},
    {"002", "Credit Card", "holder brand:cctype ccnum:string:number code:concealed expires:monthYear"},
    {"003", "Secure Note", ""},
    {"004", "Identity", "firstname:string:first_name lastname:string:last_name born:date address:address phone:phone"},
    {"005", "Password", ""},
    {"006", "Document", ""},
    {"100", "Software License", "product_version:string:version key:concealed owner:email"},
    {"101", "Bank Account", "bankName:string:bank_name holder account pin:concealed"},
    {"102", "Database", "hostname port database username password:concealed"},
    {"103", "Driver License", "name number expires:monthYear"},
    {"104", "Outdoor License", "name region expires:date"},
    {"105", "Membership", "member_name organization website:URL since:monthYear"},
    {"106", "Passport", "name number country expires:date"},
    {"107", "Reward Program", "company_name member pin:concealed"},
    {"108", "Social Security Number", "name number:concealed"},
    {"109", "Wireless Router", "network_name password:concealed"},
    {"110", "Server", "url username password:concealed"},
    {"111", "Email Account", "pop_username:string:username pop_password:concealed:password pop_server:string:server"},
    {"112", "API Credential", "username credential:concealed hostname expires:date"},
    {"113", "Medical Record", "date:date clinic reason"},
    {"114", "SSH Key", "private_key:sshKey"},
};

// The title falls back to the name: "company_name" keeps that Name, gets the Type "string" and the
// Title "company name". A label can only follow a kind, so "firstname:string:first_name" has to
// spell out "string" to get the Title "first name".
model::Field fieldOf(std::string_view description) {
  const std::vector<std::string> parts = text::Split(description, ":");
  return {.Name = parts[0],
          .Type = parts.size() > 1 ? parts[1] : "string",
          .Title = text::ReplaceAll(parts.size() > 2 ? parts[2] : parts[0], "_", " ")};
}

}  // namespace

model::Templates StandardTemplates() {
  model::Templates templates{.Version = 1};
  for (const auto& [code, name, fields] : kCategories) {
    model::Template& added = templates.List.emplace_back();
    added.UUID = added.Attrs.UUID = code;
    added.State = "A";
    added.SingularName = name;
    added.PluralName = added.SingularName + "s";
    // A row without field descriptions still yields a template with its names, but its Contents
    // stay empty instead of holding a section with no fields.
    if (fields.empty()) continue;
    model::Content& section = added.Attrs.Contents.emplace_back();
    for (const std::string& field : text::Fields(fields)) section.Fields.push_back(fieldOf(field));
  }
  return templates;
}

}  // namespace qx::sandbox
