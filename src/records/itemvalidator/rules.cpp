/*
 * Judges the values of an item's JSON form and gathers a message for each broken rule instead of
 * stopping at the first. A single-use object holds the list while its passes go over the metadata,
 * the overview and the details, and then over the extra demands of a password or document item. A
 * shared helper records a failure and returns the outcome, so that a pass can skip the checks that
 * build on a failed one. The passes count on the structure check having succeeded. The value of a
 * section field is the exception: its kind depends on the field's own type, so it is settled here.
 */
#include "records/itemvalidator/rules.h"

#include <cmath>
#include <optional>
#include <set>

#include "base/list/list.h"
#include "base/time/time.h"
#include "core/uuid/uuid.h"
#include "records/decryptedvaultitem/category.h"
#include "records/itemvalidator/structure.h"

namespace qx::itemvalidator {
namespace {

using Choices = std::initializer_list<std::string_view>;

// Base64 turns 3 bytes into 4 characters, so a nonce of 12 bytes takes 16, with no padding.
constexpr size_t kEncodedNonceSize = 16;

bool isOneOf(std::string_view text, Choices choices) { return list::Contains(choices, text); }

// Measures the distance to the number cut off toward zero: 3.000001 is within the tolerance and
// passes, while 3.5 leaves 0.5 and fails.
bool isWhole(double number) { return !(std::abs(number - std::trunc(number)) > 0.00001); }

// Gives nothing for a value that is no number, so that callers can tell an absent number from a
// zero.
std::optional<double> numberOf(const json::Value& value) {
  if (value.IfNumber() == nullptr) return std::nullopt;
  return value.IfNumber()->AsDouble();
}

// The kind of value that a field of that kind holds; empty for an unsupported one.
std::string_view valueKindOf(std::string_view fieldKind) {
  // The names returned must match those that KindOf gives, because the two are compared as text.
  if (isOneOf(fieldKind, {"address", "file"})) return "object";
  if (isOneOf(fieldKind, {"date", "monthYear"})) return "number";
  const bool textual = isOneOf(fieldKind, {"concealed", "cctype", "email", "gender", "menu", "phone", "reference",
                                           "string", "URL", "OTP", "sshKey"});
  return textual ? "string" : "";
}

class Rules {
 public:
  // Can be called only on an rvalue, since it moves the messages out and leaves the object spent.
  std::vector<std::string> Run(const json::Value& item) && {
    validateMetadata(item);
    validateOverview(item["overview"]);
    validateDetails(item["details"]);
    // The category adds demands that the structure cannot express: "ps" is optional there, but a
    // password item must have it.
    const std::string& code = item["templateUuid"].String();
    if (code == category::kPassword) validatePasswordItem(item["overview"]);
    if (code == category::kDocument) validateDocumentItem(item["details"]);
    return std::move(errors_);
  }

 private:
  // Formats the message only when the rule is broken. Callers use the returned outcome as a guard
  // before they read a value that may be missing, as the strength in validatePasswordItem.
  template <class... Args>
  bool require(bool holds, fmt::format_string<const Args&...> message, const Args&... args) {
    if (!holds) errors_.push_back(fmt::vformat(message, fmt::make_format_args(args...)));
    return holds;
  }

  void validateMetadata(const json::Value& item) {
    if (const std::string* uuid = item["uuid"].IfString()) {
      require(uuid::IsShort(*uuid), "Item UUID is not valid client generated uuid");
    }
    // One limit serves both times, so they are judged against the same instant. The extra hour
    // tolerates a clock that runs ahead of this one.
    const time::Time latest = time::Time::Now() + 1h;
    validateTime(item, "createdAt", latest);
    validateTime(item, "updatedAt", latest);
    const std::string& code = item["templateUuid"].String();
    // An ID of three characters is accepted by its length alone; one of another length must be a
    // short uuid.
    require(code.size() == 3 || uuid::IsShort(code),
            "Item templateUuid is not a valid system uuid nor a client generated uuid");
    // The three checks are independent, so -1.5 yields two messages. Zero passes, and the largest
    // index accepted is 2147483646, because the upper bound itself is excluded.
    if (const auto index = numberOf(item["faveIndex"])) {
      require(*index >= 0, "Item faveIndex must be positive");
      require(*index < 0x7FFFFFFF, "Item faveIndex must be less than 0x7FFFFFFF");
      require(isWhole(*index), "Item faveIndex must be an integer");
    }
    validateVersion(item["itemVersion"], "version");
    validateVersion(item["vaultVersion"], "vault version");
    if (const std::string* trashed = item["trashed"].IfString()) {
      require(isOneOf(*trashed, {"Y", "N", "D"}), "Item trashed must be in [Y,N,D]");
    }
    if (const std::string* keyID = item["encryptedBy"].IfString())
      require(uuid::IsShort(*keyID), "Item encryptedBy is not valid");
  }

  void validateTime(const json::Value& item, std::string_view key, time::Time latest) {
    // An absent time is no error. An empty string is still text, so it goes on to the parser.
    if (item[key].IfString() == nullptr) return;
    const Result<time::Time> parsed = time::Time::ParseRFC3339(item[key].String());
    if (!parsed) {
      errors_.push_back(fmt::format("Item has non-RFC3339 {}:{}", key, parsed.error()));
      // Without a parsed time there is nothing to compare, so the range checks are skipped.
      return;
    }
    // The first second of 1970 has the Unix time 0 and still passes.
    require(parsed->Unix() >= 0, "Item {} must be > 1970-01-01", key);
    require(*parsed <= latest, "Item {} must not be in the future", key);
  }

  void validateVersion(const json::Value& value, std::string_view name) {
    // An absent version counts as 0, which passes both checks.
    const double version = numberOf(value).value_or(0);
    require(version >= 0, "Item {} must be positive", name);
    require(isWhole(version), "Item {} must be an integer", name);
  }

  void validateOverview(const json::Value& overview) {
    const json::Value& icon = overview["icons"]["details"];
    // An item need not have an icon, but one that is there must have a valid nonce and key.
    if (icon.IfObject() == nullptr) return;
    validateNonce(icon["nonce"]);
    validateGCMKey(icon["encryptionKey"]);
  }

  void validateDetails(const json::Value& details) {
    // The set holds views into the item's own strings, so the item must stay unchanged while the
    // loop runs.
    std::set<std::string_view> names;
    const json::Array& sections = details["sections"].Elements();
    for (size_t index = 0; index < sections.size(); ++index) {
      const std::string path = fmt::format("details.sections[{}]", index);
      // The insertion fails for a name seen before, so the message points to the later duplicate
      // and not to the first holder.
      require(names.insert(sections[index]["name"].String()).second, "{} has non-unique name", path);
      validateDetailsSection(sections[index], path);
    }
  }

  void validateDetailsSection(const json::Value& section, std::string_view sectionPath) {
    // The set starts empty for each section: two sections may both hold a field "x", but one
    // section may not hold it twice.
    std::set<std::string_view> names;
    const json::Array& fields = section["fields"].Elements();
    for (size_t index = 0; index < fields.size(); ++index) {
      // The paths nest, as in "details.sections[1].fields[0]".
      const std::string path = fmt::format("{}.fields[{}]", sectionPath, index);
      require(names.insert(fields[index]["n"].String()).second, "{} has non-unique name", path);
      validateDetailsSectionField(fields[index], path);
    }
  }

  void validateDetailsSectionField(const json::Value& field, std::string_view path) {
    const std::string& kind = field["k"].String();
    const std::string_view wanted = valueKindOf(kind);
    // An unsupported type leaves no kind to compare the value with, so the rest of the field is
    // skipped.
    if (!require(!wanted.empty(), "{} has unsupported field type: {}", path, kind)) return;
    if (const json::Value* value = field.Find("v")) {
      // The structure check lets "v" be a string, number or object whatever the field type; here
      // the two must agree. A "date" field with the value "2020" fails, as it needs a number.
      const bool fits = require(KindOf(*value) == wanted, "{}.v has invalid type: {}. Requires one of [{}] value", path,
                                Quote(KindOf(*value)), wanted);
      if (kind == "file") {
        require(fits, "Item field of type file requires documentAttributes");
        // Runs even if the value does not fit, so a file field whose value is text gets messages
        // about its missing attributes as well.
        validateDocumentAttributesStructure(*value);
      }
    }
    validateAttributes(field["a"], path);
  }

  void validateAttributes(const json::Value& attributes, std::string_view path) {
    // An absent attribute passes, but an empty string does not, since none of the lists contains
    // it.
    const auto choice = [&](const json::Value& value, std::string_view name, Choices choices) {
      require(value.IsNull() || isOneOf(value.String(), choices), "{}.a.{} has unsupported value", path, name);
    };
    choice(attributes["guarded"], "guarded", {"yes"});
    choice(attributes["multiline"], "multiline", {"yes"});
    choice(attributes["generate"], "generate", {"off"});
    const json::Value& traits = attributes["inputTraits"];
    choice(traits["keyboard"], "inputTraits.keyboard",
           {"Default", "NumberPad", "NamePhonePad", "NumbersAndPunctuation", "EmailAddress", "URL"});
    choice(traits["autocorrection"], "inputTraits.autocorrection", {"yes", "no"});
    choice(traits["autocapitalization"], "inputTraits.autocapitalization",
           {"none", "Words", "Sentences", "AllCharacters"});
  }

  void validateDocumentAttributesStructure(const json::Value& attributes) {
    require(attributes["nonce"].IfString() != nullptr, "Document attributes requires nonce field");
    validateNonce(attributes["nonce"]);
    validateGCMKey(attributes["signingKey"]);
    validateGCMKey(attributes["encryptionKey"]);
  }

  void validateNonce(const json::Value& nonce) {
    require(nonce.String().size() == kEncodedNonceSize, "Document nonce must be 12 bytes base64url encoded");
  }

  // The structure of a key inside a file field has not been checked: a member that is no text counts as empty.
  void validateGCMKey(const json::Value& key) {
    // A signing key is optional, so a value that is no object is passed over without a message.
    if (key.IfObject() == nullptr) return;
    require(key["alg"].String() == "A256GCM", "Unsupported key algorithm:{}", key["alg"].String());
    require(key["key_ops"].IfArray() != nullptr, "Key key_ops must be an array");
    // Each operation is judged by itself, so an empty list passes.
    for (const json::Value& operation : key["key_ops"].Elements()) {
      require(isOneOf(operation.String(), {"encrypt", "decrypt"}), "Unsupported key op:{}", operation.String());
    }
    const json::Value& ext = key["ext"];
    // The flag may come as true, 1 or "1". The text "true" is refused, and an absent flag is not
    // judged here.
    if (isOneOf(KindOf(ext), {"bool", "number", "string"})) {
      require(ext.Bool() || numberOf(ext) == 1.0 || ext.String() == "1", "Key ext must be true");
    }
    require(key["kty"].String() == "oct", "Key kty must be 'oct'");
  }

  void validatePasswordItem(const json::Value& overview) {
    const auto strength = numberOf(overview["ps"]);
    if (require(strength.has_value(), "Password item requires ps value")) {
      // Both ends are allowed: 0 and 100 pass, 101 does not.
      require(*strength >= 0 && *strength <= 100, "Password item ps value must be between 0 and 100");
    }
    const auto entropy = numberOf(overview["pbe"]);
    // The entropy belongs to a generated password. Without "pgrng" it must be absent or 0; with
    // it, "pbe" must be present and may be 0.
    if (!overview["pgrng"].Bool()) {
      require(entropy.value_or(0) == 0, "Password item has pbe value but pgrng is false or absent");
    } else if (require(entropy.has_value(), "Password item has pgrng true, but no pbe")) {
      require(*entropy >= 0, "Password item has negative pbe");
    }
  }

  void validateDocumentItem(const json::Value& details) {
    const json::Value& attributes = details["documentAttributes"];
    // The structure check has already vetted the attributes if they are present, but it does not
    // insist on them, as it does not look at the category.
    if (require(attributes.IfObject() != nullptr, "Document item requires documentAttributes")) {
      validateDocumentAttributesStructure(attributes);
    }
  }

  std::vector<std::string> errors_;
};

}  // namespace

std::vector<std::string> ValidateValues(const json::Value& item) { return Rules().Run(item); }

}  // namespace qx::itemvalidator
