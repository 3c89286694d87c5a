#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "terminal/output/human.h"
#include "terminal/output/item_section.h"

namespace qx::output {

struct GeneratorRecipe {
  int64_t Length = 0;
  std::vector<std::string> CharacterSets;
  std::string ExcludeCharacters;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("length", self.Length, json::kOmitEmpty);
    field("character_sets", self.CharacterSets, json::kOmitEmpty);
    field("exclude_characters", self.ExcludeCharacters, json::kOmitEmpty);
  }
};

struct PasswordDetails {
  int64_t Entropy = 0;
  bool Generated = false;
  std::string Strength;
  std::vector<std::string> History;

  static void Describe(auto& self, auto& field) {
    field("entropy", self.Entropy, json::kOmitEmpty);
    field("generated", self.Generated, json::kOmitEmpty);
    field("strength", self.Strength, json::kOmitEmpty);
    field("history", self.History, json::kOmitEmpty);
  }
};

struct ItemField {
  std::string ID;
  std::optional<ItemSection> Section;
  std::string Type;     // "STRING", "CONCEALED", "OTP" and so on
  std::string Purpose;  // "USERNAME", "PASSWORD", "NOTES" or empty
  std::string Label;
  std::string Value;
  bool Generate = false;
  std::optional<GeneratorRecipe> Recipe;
  double Entropy = 0;
  std::string TOTP;  // the current code
  std::string Reference;
  std::optional<output::PasswordDetails> PasswordDetails;
  json::Object SSHFormats;
  bool ReadOnly = false;  // never written

  // The field's lines in the human form of its item; empty when it has no value.
  std::string HumanReadableKeyValue() const;

  // False for a revealed private key, whose lines must be copied as they are.
  bool ShouldIndentFieldValue() const;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("section", self.Section, json::kOmitEmpty);
    field("type", self.Type);
    field("purpose", self.Purpose, json::kOmitEmpty);
    field("label", self.Label, json::kOmitEmpty);
    field("value", self.Value, json::kOmitEmpty);
    field("generate", self.Generate, json::kOmitEmpty);
    field("recipe", self.Recipe, json::kOmitEmpty);
    field("entropy", self.Entropy, json::kOmitEmpty);
    field("totp", self.TOTP, json::kOmitEmpty);
    field("reference", self.Reference, json::kOmitEmpty);
    field("password_details", self.PasswordDetails, json::kOmitEmpty);
    field("ssh_formats", self.SSHFormats, json::kOmitEmpty);
  }
};

// What stands in the place of a concealed value, and whether a text holds such a hint.
std::string RevealHint(std::string_view itemID);
bool HoldsRevealHint(std::string_view text);

}  // namespace qx::output
