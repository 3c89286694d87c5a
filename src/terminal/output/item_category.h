#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "terminal/output/human.h"

namespace qx::model {
struct Template;
}

namespace qx::output {

inline constexpr std::string_view kCustomCategory = "CUSTOM";

// A word such as "LOGIN" or "SSH_KEY". Reading any word but these and "CUSTOM" fails, and leaves "CUSTOM".
struct ItemCategory {
  std::string Text;

  bool empty() const { return Text.empty(); }
  bool operator==(const ItemCategory&) const = default;
  bool operator==(std::string_view word) const { return Text == word; }

  Human HumanReadable(TimeFormatter) const { return Text; }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const { writer.String(Text); }
};

// Empty for "CUSTOM" and for anything that is not exactly a category.
std::string_view CategoryToTemplateUUID(std::string_view category);
ItemCategory TemplateUUIDToCategory(std::string_view templateUUID);

// Whether a user means SSH keys by that word.
bool IsSSHCategory(std::string_view word);

// Items can be made from a template of a known category, and from any that needs no support from the client.
bool IsTemplateOfferable(const model::Template& candidate);
std::vector<model::Template> OfferableTemplates(const std::vector<model::Template>& templates);

// "ARCHIVED", "DELETED", or empty for an active item. Reading anything but the two words fails, and leaves "UNKNOWN".
struct ItemState {
  std::string Text;

  bool empty() const { return Text.empty(); }
  bool operator==(const ItemState&) const = default;
  bool operator==(std::string_view word) const { return Text == word; }

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const { writer.String(Text); }
};

ItemState TrashedToItemState(std::string_view trashed);
std::string_view ItemStateToTrashed(const ItemState& state);

}  // namespace qx::output
