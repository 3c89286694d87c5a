/*
 * Reads a tagged union in two steps: first the envelope, with its content left as raw text, then
 * that text with the decoder that the tag selects.
 */
#include "peers/desktopapp/ipc/union.h"

#include "base/list/list.h"

namespace qx::proto {
namespace {

struct Tagged {
  std::string Type;
  json::Raw Content;

  static void Describe(auto& self, auto& field) {
    field("type", self.Type);
    field("content", self.Content);
  }
};

}  // namespace

void Union::WriteJSON(json::Writer& writer) const {
  writer.BeginObject();
  writer.Key("type");
  writer.String(type_);
  if (content_) {
    writer.Key("content");
    content_->Write(writer);
  }
  writer.EndObject();
}

Status Union::read(json::Reader& reader, std::initializer_list<Variant> variants) {
  Tagged tagged;
  QX_TRY(json::Read(reader, tagged));
  type_ = std::move(tagged.Type);
  // A union can be read into again. The old payload must go before the early returns below, or it
  // would stay under the new tag.
  content_.reset();

  const auto* variant = list::Find(variants, type_, &Variant::Name);
  const bool known = variant != nullptr;
  if (known && variant->Read == nullptr) return {};
  if (tagged.Content.empty() || (known && tagged.Content.Text == "null")) {
    return Fail("variant {} has no content", Quote(type_));
  }
  content_ = QX_TRY((known ? variant->Read : with<json::Value>)(tagged.Content.Text));
  return {};
}

}  // namespace qx::proto
