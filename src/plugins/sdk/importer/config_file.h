#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugins/sdk/document/document.h"
#include "plugins/sdk/names.h"
#include "plugins/sdk/operations.h"

// The shapes in which most tools keep their credentials, so that a plugin only has to name the keys.
namespace qx::importer {

// One of the document package's Parse functions.
using Reader = Result<document::Node> (*)(std::string_view text);

// What an absent or empty value does to a candidate.
enum class IfEmpty { kNoCandidate, kOmit, kKeep };

struct Key {
  sdk::FieldName Field;
  std::string Path;  // as for document::Node::Text
  importer::IfEmpty IfEmpty = IfEmpty::kNoCandidate;
};

using Keys = std::vector<Key>;

// A file with one credential. There is no candidate when every value is empty.
sdk::Importer TryConfigFile(std::string path, Reader reader, const Keys& keys, const std::string& hintPath = {});

// A file with a credential in each member of a map, whose key is the name hint, or in each element of a list.
struct Profiles {
  std::string In;        // the path of the map or list; empty for the whole file, as with the sections of an INI file
  std::string NamePath;  // for a list, where an element has its name
  bool WholeNames = false;  // not passed through SanitizeNameHint
};
sdk::Importer TryProfiles(std::string path, Reader reader, const Profiles& profiles, const Keys& keys);

// An INI file whose sections add up to one credential, the later ones winning. It always gives a candidate.
sdk::Importer TryMergedSections(std::string path, Reader reader, const Keys& keys);

// A file that is nothing but the value, with any white space around it.
sdk::Importer TryTokenFile(std::string path, sdk::FieldName field);

}  // namespace qx::importer
