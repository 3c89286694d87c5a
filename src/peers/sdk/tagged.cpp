/*
 * Reads and writes a record of a tag and its raw content, leaving the type of the content to the
 * derived record.
 */
#include "peers/sdk/tagged.h"

#include "base/list/list.h"

namespace qx::sdk {

Status Tagged::read(json::Reader& reader, const Form& form) {
  std::map<std::string, json::Raw> members;
  QX_TRY(json::Read(reader, members));
  const json::Raw& tag = members[std::string(form.TagKey)];
  Tag = tag.empty() ? "" : QX_TRY(json::Decode<std::string>(tag.Text));

  // Cleared first, so that a record read into twice keeps no content from before under a bare tag.
  Content = {};
  if (list::Contains(form.TagsWithoutContent, Tag)) return {};
  Content = members[std::string(form.ContentKey)];
  return json::Validate(Content.Text);
}

void Tagged::write(json::Writer& writer, const Form& form) const {
  writer.BeginObject();
  writer.Key(form.TagKey);
  writer.String(Tag);
  if (!Content.empty()) {
    writer.Key(form.ContentKey);
    writer.WriteRaw(Content.Text);
  }
  writer.EndObject();
}

}  // namespace qx::sdk
