#include "terminal/output/item.h"

#include "base/list/list.h"
#include "base/text/unicode.h"

namespace qx::output {
namespace {

// The keys of a record without some of them.
auto without(auto& field, std::initializer_list<std::string_view> keys) {
  return [&field, keys = std::vector(keys)](std::string_view key, auto& member, unsigned options = 0) {
    if (!list::Contains(keys, key)) field(key, member, options);
  };
}

struct TemplateField : ItemField {
  static void Describe(auto& self, auto& field) {
    auto others = without(field, {"value"});
    ItemField::Describe(self, others);
    field("value", self.Value);
  }
};

struct TemplateForm : Item {
  std::vector<TemplateField> TemplateFields;

  static void Describe(auto& self, auto& field) {
    auto others = without(field, {"id", "vault", "created_at", "updated_at", "fields"});
    Item::Describe(self, others);
    field("fields", self.TemplateFields);
  }
};

decryptedvaultitem::ItemField namesOf(const ItemField& field) {
  decryptedvaultitem::ItemField named{.Name = field.ID, .Title = field.Label};
  if (field.Section) named.Section = {.Name = field.Section->ID, .Title = field.Section->Label};
  return named;
}

std::string_view primaryURL(const std::vector<ItemURL>& urls) {
  const ItemURL* primary = list::FindIf(urls, &ItemURL::Primary);
  return primary != nullptr ? primary->URL : std::string_view();
}

}  // namespace

void Item::HideConcealedFields() {
  for (ItemField& field : Fields) {
    const bool secret = text::EqualFold(field.Type, "concealed") || text::EqualFold(field.Type, "sshKey");
    if (secret && !text::TrimSpace(field.Value).empty()) field.Value = RevealHint(ID);
  }
}

Result<ItemField> Item::Select(const local::FieldReference& reference) const {
  std::vector<decryptedvaultitem::ItemField> named;
  for (const ItemField& field : Fields) named.push_back(namesOf(field));
  const std::vector<size_t> matches = reference.Match(named);
  if (matches.size() == 1) return Fields[matches.front()];

  const std::string text = reference.String();
  if (!matches.empty()) {
    return Fail(
        "The item has more than one {} field. Include the section name to specify which to use: <section>.<field>",
        Quote(text));
  }
  constexpr std::string_view kURLHint =
      ". This may be because you are trying to access an autofill url, using the `--fields` flag. In order to access "
      "urls, you can use `qx item get ITEM --format json | jq .urls`";
  return Fail("{} isn't a field in the {} item{}", Quote(text), Quote(Title.empty() ? ID : Title),
              text == "website" ? kURLHint : "");
}

Result<ItemURL> Item::SelectURL(const local::URLReference& reference) const {
  std::vector<decryptedvaultitem::VaultItemURL> entries;
  for (const ItemURL& url : URLs) entries.push_back({.L = url.Label, .U = url.URL});
  const std::vector<size_t> matches = reference.Match(entries);
  if (matches.size() > 1) return Fail("the item has more than one {} url", Quote(reference.String()));
  if (matches.empty()) return Fail("{} isn't a url in the {} item", Quote(reference.String()), Quote(ID));
  ItemURL selected = URLs[matches.front()];
  selected.Primary = selected.URL == primaryURL(URLs);
  return selected;
}

void ItemTemplate::WriteJSON(json::Writer& writer) const {
  TemplateForm form{*this};
  for (const ItemField& field : Fields) form.TemplateFields.push_back({field});
  json::WriteFields(writer, form);
}

}  // namespace qx::output
