#include "plugins/sdk/importer/config_file.h"

#include <algorithm>

#include "base/text/unicode.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/importer/importer.h"

namespace qx::importer {
namespace {

using document::Node;

sdk::Importer tryDocument(std::string path, Reader reader,
                          std::function<Status(const Node&, sdk::ImportAttempt&)> parser) {
  return TryFile(std::move(path),
                 [reader, parser = std::move(parser)](const FileContents& contents, const sdk::ImportInput&,
                                                      sdk::ImportAttempt& attempt) -> Status {
                   return parser(QX_TRY(reader(contents.ToString())), attempt);
                 });
}

// No fields stand for no candidate.
Result<sdk::FieldValues> readFields(const Node& node, const Keys& keys) {
  sdk::FieldValues fields;
  bool complete = true;
  for (const Key& key : keys) {
    std::string value = QX_TRY(node.Text(key.Path));
    if (value.empty() && key.IfEmpty == IfEmpty::kNoCandidate) complete = false;
    if (!value.empty() || key.IfEmpty == IfEmpty::kKeep) fields[key.Field] = std::move(value);
  }
  return complete ? fields : sdk::FieldValues();
}

}  // namespace

sdk::Importer TryConfigFile(std::string path, Reader reader, const Keys& keys, const std::string& hintPath) {
  return tryDocument(std::move(path), reader,
                     [keys, hintPath](const Node& root, sdk::ImportAttempt& attempt) -> Status {
                       sdk::FieldValues fields = QX_TRY(readFields(root, keys));
                       if (std::ranges::all_of(fields, [](const auto& field) { return field.second.empty(); }))
                         return {};
                       const std::string name = hintPath.empty() ? "" : QX_TRY(root.Text(hintPath));
                       attempt.AddCandidate({std::move(fields), SanitizeNameHint(name)});
                       return {};
                     });
}

sdk::Importer TryProfiles(std::string path, Reader reader, const Profiles& profiles, const Keys& keys) {
  return tryDocument(
      std::move(path), reader, [profiles, keys](const Node& root, sdk::ImportAttempt& attempt) -> Status {
        const bool listed = !profiles.NamePath.empty();
        for (const Node& profile : QX_TRY(listed ? root.Elements(profiles.In) : root.Members(profiles.In))) {
          sdk::FieldValues fields = QX_TRY(readFields(profile, keys));
          if (fields.empty()) continue;
          const std::string name = listed ? QX_TRY(profile.Text(profiles.NamePath)) : profile.Key();
          attempt.AddCandidate({std::move(fields), profiles.WholeNames ? name : SanitizeNameHint(name)});
        }
        return {};
      });
}

sdk::Importer TryMergedSections(std::string path, Reader reader, const Keys& keys) {
  return tryDocument(std::move(path), reader, [keys](const Node& root, sdk::ImportAttempt& attempt) -> Status {
    sdk::FieldValues fields;
    for (const Node& section : root.Children()) {
      for (const Key& key : keys) {
        if (std::string value = QX_TRY(section.Text(key.Path)); !value.empty()) fields[key.Field] = std::move(value);
      }
    }
    attempt.AddCandidate({std::move(fields)});
    return {};
  });
}

sdk::Importer TryTokenFile(std::string path, sdk::FieldName field) {
  return TryFile(std::move(path),
                 [field](const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
                   const std::string token(text::TrimSpace(contents.ToString()));
                   if (!token.empty()) attempt.AddCandidate({.Fields = {{field, token}}});
                   return Status();
                 });
}

}  // namespace qx::importer
