#include "peers/connect/torvane/records.h"

#include <span>

#include "base/encoding/encoding.h"
#include "base/list/list.h"
#include "base/text/strings.h"

namespace qx::torvane {
namespace {

constexpr std::string_view kCategories[] = {"LOGIN",
                                            "PASSWORD",
                                            "API_CREDENTIAL",
                                            "SERVER",
                                            "DATABASE",
                                            "CREDIT_CARD",
                                            "MEMBERSHIP",
                                            "PASSPORT",
                                            "SOFTWARE_LICENSE",
                                            "OUTDOOR_LICENSE",
                                            "SECURE_NOTE",
                                            "WIRELESS_ROUTER",
                                            "BANK_ACCOUNT",
                                            "DRIVER_LICENSE",
                                            "IDENTITY",
                                            "REWARD_PROGRAM",
                                            "DOCUMENT",
                                            "EMAIL_ACCOUNT",
                                            "SOCIAL_SECURITY_NUMBER",
                                            "MEDICAL_RECORD",
                                            "SSH_KEY"};
constexpr std::string_view kVaultTypes[] = {"EVERYONE", "PERSONAL", "TRANSFER", "USER_CREATED"};

Result<std::string> readWord(json::Reader& reader, std::span<const std::string_view> known, std::string_view fallback) {
  const json::Value value = QX_TRY(reader.ReadValue());
  return list::Contains(known, value.String()) ? value.String() : std::string(fallback);
}

struct SentFile {
  File& Record;
  std::optional<std::string> Content;

  static void Describe(auto& self, auto& field) {
    File::Describe(self.Record, field);
    field("content", self.Content);
  }
};

}  // namespace

Status ItemCategory::ReadJSON(json::Reader& reader) {
  Text = QX_TRY(readWord(reader, kCategories, "CUSTOM"));
  return {};
}

Status VaultType::ReadJSON(json::Reader& reader) {
  Text = QX_TRY(readWord(reader, kVaultTypes, "UNKNOWN"));
  return {};
}

Result<std::string> File::Content() const {
  if (!Loaded) return Fail("file content not loaded");
  return *Loaded;
}

Status File::ReadJSON(json::Reader& reader) {
  SentFile sent{*this};
  QX_TRY(json::ReadFields(reader, sent));
  if (sent.Content) Loaded = QX_TRY(base64::Decode(*sent.Content));
  return {};
}

std::string Item::SectionLabelForID(std::string_view id) const {
  const auto* section = list::Find(Sections, id, &ItemSection::ID);
  return section != nullptr ? section->Label : "";
}

std::string Item::GetValue(std::string_view path) const {
  const bool namesSection = text::Count(path, ".") == 1;
  const text::Halves halves = text::Cut(path, ".");
  for (const ItemField& field : Fields) {
    if (namesSection && field.Section && SectionLabelForID(field.Section->ID) != halves.Before) continue;
    if (field.Label == (namesSection ? halves.After : path)) return field.Value;
  }
  return "";
}

std::string Error::Message() const { return fmt::format("status {}: {}", StatusCode, Text); }

}  // namespace qx::torvane
