#include "secrets/client/connect_select.h"

#include <set>

#include "base/list/list.h"
#include "core/uuid/uuid.h"

namespace qx::client::internal {
namespace {

using SectionIDs = std::set<std::string>;
using Section = std::optional<torvane::ItemSection>;

Result<SectionIDs> findSections(const torvane::Item& item, std::string_view query) {
  SectionIDs ids;
  if (query.empty()) return ids;
  for (const torvane::ItemSection& section : item.Sections) {
    if (section.ID == query || section.Label == query) ids.insert(section.ID);
  }
  if (ids.empty()) return Fail("section {} could not be found in specified item", query);
  return ids;
}

const std::string& labelOf(const torvane::ItemField& field) { return field.Label; }
const std::string& labelOf(const torvane::File& file) { return file.Name; }

template <class Entry>
Result<const Entry*> findOne(const std::vector<Entry>& entries, std::string_view query, const auto& acceptsSection) {
  const Entry* found = nullptr;
  for (const Entry& entry : entries) {
    if ((entry.ID != query && labelOf(entry) != query) || !acceptsSection(entry.Section)) continue;
    if (found != nullptr) return Fail("multiple fields {} that match the provided reference have been found", query);
    found = &entry;
  }
  return found;
}

template <class Entry>
Result<const Entry*> findByLabel(const std::vector<Entry>& entries, std::string_view query, const SectionIDs& chosen) {
  if (!chosen.empty()) {
    return findOne(entries, query, [&](const Section& section) { return section && chosen.contains(section->ID); });
  }
  const auto isTopLevel = [](const Section& section) { return !section || section->Label.empty(); };
  if (const Entry* topLevel = QX_TRY(findOne(entries, query, isTopLevel))) return topLevel;
  return findOne(entries, query, [](const Section&) { return true; });
}

// IDs repeat across sections, so a field outside all sections does only when the chosen ones have none.
const torvane::ItemField* findFieldByID(const torvane::Item& item, std::string_view id, const SectionIDs& chosen) {
  const torvane::ItemField* outside = nullptr;
  for (const torvane::ItemField& field : item.Fields) {
    if (field.ID != id) continue;
    if (chosen.empty() || (field.Section && chosen.contains(field.Section->ID))) return &field;
    if (!field.Section && outside == nullptr) outside = &field;
  }
  return outside;
}

Picked findByID(const torvane::Item& item, std::string_view id, const SectionIDs& chosen) {
  return {.Field = findFieldByID(item, id, chosen), .File = list::Find(item.Files, id, &torvane::File::ID)};
}

}  // namespace

Result<Picked> Pick(const torvane::Item& item, std::string_view section, std::string_view fieldOrFile) {
  const SectionIDs chosen = QX_TRY(findSections(item, section));
  if (uuid::IsShort(fieldOrFile)) return findByID(item, fieldOrFile, chosen);

  const torvane::ItemField* field = QX_TRY(findByLabel(item.Fields, fieldOrFile, chosen));
  const torvane::File* file = QX_TRY(findByLabel(item.Files, fieldOrFile, chosen));
  if (field != nullptr && file != nullptr) return Fail("you cannot query fields/files that are identically named.");
  return Picked{field, file};
}

}  // namespace qx::client::internal
