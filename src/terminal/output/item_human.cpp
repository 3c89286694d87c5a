/*
 * Lays out items as text for people. Item::HumanReadable gathers labelled values, and the
 * multi-line ones come from helpers: fields and files each go through a SectionedText, which
 * collects lines by section and then renders them in the order in which the item lists its
 * sections. Fields without a value and blank URLs yield empty lines, which are dropped on the way.
 */
#include <map>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "terminal/output/item.h"
#include "terminal/output/write.h"

namespace qx::output {
namespace {

// The lines of fields or files, by section.
class SectionedText {
 public:
  void Add(const std::optional<ItemSection>& section, std::string line) {
    // The group is created even when the line is empty, so a listed section whose fields have no
    // value still shows its label.
    std::vector<std::string>& lines = section ? groups_[{section->ID, section->Label}] : plain_;
    if (!line.empty()) lines.push_back(std::move(line));
  }

  // Lines of a section that the item does not list are not shown.
  std::string Render(const std::vector<ItemSection>& sections, size_t labelIndent) const {
    std::string rendered = text::Join(plain_, "\n");
    if (!rendered.empty() && !groups_.empty()) rendered += '\n';
    size_t blocks = 0;
    for (const ItemSection& section : sections) {
      const auto group = groups_.find({section.ID, section.Label});
      if (group == groups_.end()) continue;
      const std::string lines = text::Join(group->second, "\n");
      // A section without a label prints its lines unindented and without a heading.
      rendered += section.Label.empty() ? lines : IndentN(section.Label, labelIndent) + ":\n" + IndentN(lines, 2);
      // Breaks go between groups, not after the last: with two listed groups, only the first gets
      // one.
      if (++blocks < groups_.size()) rendered += '\n';
    }
    return rendered;
  }

 private:
  std::vector<std::string> plain_;
  // The keys are views of the IDs and labels in the item, which must outlive this object.
  std::map<std::pair<std::string_view, std::string_view>, std::vector<std::string>> groups_;
};

std::string fieldsText(const Item& item) {
  SectionedText text;
  for (const ItemField& field : item.Fields) text.Add(field.Section, field.HumanReadableKeyValue());
  return text.Render(item.Sections, 2);
}

std::string filesText(const Item& item) {
  SectionedText text;
  for (const File& file : item.Files) text.Add(file.Section, file.HumanReadableForItem());
  return text.Render(item.Sections, 0);
}

std::string urlsText(const std::vector<ItemURL>& urls) {
  std::string text;
  for (const ItemURL& url : urls) {
    const std::string line = url.HumanReadableKeyValue();
    // The last URL is told by address, not by value, since the same URL may be listed twice.
    if (!line.empty()) text += &url == &urls.back() ? line : IndentN(line + "\n", 2);
  }
  return text;
}

std::string updatedText(const Item& item, TimeFormatter formatTime) {
  // The editor's name is preferred to the ID; with neither, only the time is shown.
  const std::string& editor = item.LastEditedByName.empty() ? item.LastEditedBy : item.LastEditedByName;
  return formatTime(item.UpdatedAt) + (editor.empty() ? "" : " by " + editor);
}

}  // namespace

std::string ItemURL::HumanReadableKeyValue() const {
  if (text::TrimSpace(URL).empty()) return "";
  return fmt::format("{}:\t{}{}", Label, URL, Primary ? " (primary)" : "");
}

Human PartialItem::HumanReadable(TimeFormatter formatTime) const {
  return Human::Row({
      {"ID", ID, kShort},
      {"Title", Title, kShort},
      {"Favorite", Favorite},
      {"Vault", Vault.Name, kShort},
      {"Category", Category.Text},
      {"Created", formatTime(CreatedAt)},
      {"Edited", formatTime(UpdatedAt), kShort},
  });
}

Human Item::HumanReadable(TimeFormatter formatTime) const {
  return Human::Labelled({
      {"ID", ID},
      {"Title", Title},
      {"Vault", Vault.Name.empty() ? Vault.ID : fmt::format("{} ({})", Vault.Name, Vault.ID)},
      {"Created", formatTime(CreatedAt)},
      {"Updated", updatedText(*this, formatTime)},
      {"Favorite", Favorite},
      {"Tags", Tags},
      {"State", State.Text},
      {"Version", Version},
      {"Category", Category.Text},
      {"Fields", fieldsText(*this)},
      {"Files", filesText(*this)},
      {"URLs", urlsText(URLs)},
  });
}

}  // namespace qx::output
