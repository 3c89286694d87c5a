/*
 * Describes the expected shape of an item as a tree and walks the JSON along it, collecting a
 * message for each required key that is missing and each value of the wrong kind. Small builder
 * functions compose the tree from the leaves up, and the walk follows the tree rather than the
 * JSON, so unknown keys go unnoticed. Whether a value makes sense, or is needed for a certain
 * category, is left to the value rules, which run after this check.
 */
#include "records/itemvalidator/structure.h"

#include "base/list/list.h"
#include "base/result/result.h"
#include "base/text/strings.h"

namespace qx::itemvalidator {
namespace {

// Shape and Key contain each other. A vector may be declared over a type that is still incomplete,
// which breaks the circle.
struct Key;
using Keys = std::vector<Key>;

// A shape may list several kinds. Members and Element hold for values of the matching kind only,
// so an object allowed by a shape without members is accepted whatever it contains.
struct Shape {
  // These are views, so the names must outlive the shape; the builders are given string literals.
  std::vector<std::string_view> Kinds;
  Keys Members;                     // of an object
  std::vector<Shape> Element = {};  // of an array: exactly one
};

struct Key {
  std::string_view Name;
  // Matters only when the key is absent. A key that is present must fit its shape, required or
  // not.
  bool Required;
  Shape Value;
};

Key required(std::string_view name, Shape value) { return {name, true, std::move(value)}; }
Key optional(std::string_view name, Shape value) { return {name, false, std::move(value)}; }

Shape oneOf(std::initializer_list<std::string_view> kinds) { return {.Kinds = kinds}; }
Shape string() { return oneOf({"string"}); }
Shape number() { return oneOf({"number"}); }
Shape object(Keys members) { return {.Kinds = {"object"}, .Members = std::move(members)}; }
// The one builder that allows "array", and it always supplies the element shape on which walk
// depends.
Shape arrayOf(Shape element) { return {.Kinds = {"array"}, .Element = {std::move(element)}}; }

Shape keyRecord() {
  // The flag "ext" may be of three kinds here; the value rules then decide which of its values
  // count as true.
  return object({
      required("alg", string()),
      required("ext", oneOf({"string", "number", "bool"})),
      required("k", string()),
      required("key_ops", arrayOf(string())),
      required("kid", string()),
      required("kty", string()),
  });
}

Shape overviewFieldStructure() {
  // "details" and "filedId" are meant: an icon under the keys that we write ourselves is not looked at.
  const Shape icon = object({
      optional("filedId", string()),
      required("nonce", string()),
      required("encryptionKey", keyRecord()),
  });
  const Shape url = object({optional("l", string()), required("u", string())});
  const Shape app = object({required("name", string()), required("type", string()), required("id", string())});
  // "ps" and "pbe" are optional because this shape serves every category; the value rules demand
  // them for password items.
  return object({
      optional("title", string()),
      optional("ainfo", string()),
      optional("icons", object({optional("details", icon)})),
      optional("url", string()),
      optional("URLs", arrayOf(url)),
      optional("tags", arrayOf(string())),
      optional("scope", string()),
      optional("ps", number()),
      optional("pbe", number()),
      optional("pgrng", oneOf({"bool"})),
      optional("appIds", arrayOf(app)),
  });
}

// Applied to the attributes of a document item only. Those in a section field of type "file" are
// merely known to be an object, so the value rules check their nonce and keys again.
Shape documentAttributesStructure() {
  return object({
      required("nonce", string()),
      required("integrityHash", string()),
      required("fileName", string()),
      required("unencryptedSize", number()),
      optional("signingKey", keyRecord()),
      required("encryptionKey", keyRecord()),
      optional("uti", string()),
      required("encryptedSize", number()),
      optional("documentId", string()),
  });
}

Shape field() {
  const Shape inputTraits = object({
      optional("keyboard", string()),
      optional("autocorrection", string()),
      optional("autocapitalization", string()),
  });
  const Shape attributes = object({
      optional("guarded", string()),
      optional("clipboardFilter", string()),
      optional("multiline", string()),
      optional("generate", string()),
      optional("inputTraits", inputTraits),
  });
  // The kind of "v" depends on the text in "k", which a shape cannot express, so all three kinds
  // are allowed here and validateDetailsSectionField narrows them.
  return object({
      optional("t", string()),
      required("k", string()),
      required("n", string()),
      optional("v", oneOf({"string", "number", "object"})),
      optional("a", attributes),
  });
}

Shape detailsFieldStructure() {
  const Shape section =
      object({required("name", string()), optional("title", string()), optional("fields", arrayOf(field()))});
  const Shape historyEntry = object({required("value", string()), required("time", number())});
  return object({
      optional("documentAttributes", documentAttributesStructure()),
      optional("sections", arrayOf(section)),
      optional("notesPlain", string()),
      optional("password", string()),
      optional("passwordHistory", arrayOf(historyEntry)),
  });
}

Shape expectedStructure() {
  // "templateUuid" is required because the value rules choose the category checks by it.
  return object({
      optional("uuid", string()),
      optional("createdAt", string()),
      optional("updatedAt", string()),
      required("templateUuid", string()),
      optional("faveIndex", number()),
      optional("itemVersion", number()),
      optional("vaultVersion", number()),
      optional("encryptedBy", string()),
      required("overview", overviewFieldStructure()),
      required("details", detailsFieldStructure()),
  });
}

// Descends through the value and the shape together and extends the path on the way, so that a
// message can name a place such as "item.details.sections[0].name".
void walk(const json::Value& value, const Shape& shape, const std::string& path, std::vector<std::string>& errors) {
  // A null has the empty kind, which no shape lists, so it is reported here.
  if (!list::Contains(shape.Kinds, KindOf(value))) {
    errors.push_back(fmt::format("Field of unexpected type {} at {}. Requires one of [{}]", Quote(KindOf(value)),
                                 Quote(path), Quote(text::Join(shape.Kinds, ","))));
    // With the wrong kind there is no sense in looking for members, so one mistake gives one
    // message and not a string of missing keys.
    return;
  }
  for (const Key& key : shape.Members) {
    const std::string keyPath = fmt::format("{}.{}", path, key.Name);
    if (const json::Value* member = value.Find(key.Name)) {
      // The message for a wrong kind comes from the nested call; only an absent key is reported at
      // this level.
      walk(*member, key.Value, keyPath, errors);
    } else if (key.Required) {
      errors.push_back(fmt::format("Required field {} not found", Quote(keyPath)));
    }
  }
  // Relies on Elements being empty for a value that is no array: other shapes have no element, and
  // front() on an empty vector is undefined.
  for (size_t index = 0; index < value.Elements().size(); ++index) {
    walk(value[index], shape.Element.front(), fmt::format("{}[{}]", path, index), errors);
  }
}

}  // namespace

std::vector<std::string> ValidateStructure(const json::Value& item) {
  std::vector<std::string> errors;
  walk(item, expectedStructure(), "item", errors);
  return errors;
}

std::string_view KindOf(const json::Value& value) { return value.IsNull() ? "" : json::KindName(value.GetKind()); }

}  // namespace qx::itemvalidator
