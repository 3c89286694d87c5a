#include "terminal/qxio/human_text.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "terminal/output/write.h"

namespace qx::qxio {
namespace {

using output::Human;
using output::HumanField;

constexpr size_t kPermissionsPerLine = 50;  // characters, without the separators

bool isBlock(std::string_view text) { return text::ContainsAny(text, "\n\t"); }

bool isList(const Human& value) {
  return value.GetKind() == Human::Kind::kList || value.GetKind() == Human::Kind::kPermissions;
}

std::string listText(const Human& list) {
  std::vector<std::string> entries;
  for (const HumanField& element : list.Parts()) {
    if (std::string entry = KeyValueText(element.Value); !entry.empty()) entries.push_back(std::move(entry));
  }
  if (std::none_of(entries.begin(), entries.end(), isBlock)) return text::Join(entries, ",");
  for (std::string& entry : entries) entry = "- " + text::ReplaceAll(text::Trim(entry, "\n"), "\n", "\n  ");
  return text::Join(entries, "\n");
}

std::string labelledText(const Human& record) {
  std::vector<std::string> lines;
  for (const HumanField& field : record.Parts()) {
    const std::string value = KeyValueText(field.Value);
    if (value.empty()) continue;
    lines.push_back(fmt::format("{}:{}{}", field.Label, isBlock(value) || value.starts_with('-') ? '\n' : '\t', value));
  }
  return text::Join(lines, "\n");
}

std::string plainText(const Human& value);

std::string joinPlain(const Human& list, std::string_view separator) {
  std::vector<std::string> texts;
  for (const HumanField& element : list.Parts()) texts.push_back(plainText(element.Value));
  return text::Join(texts, separator);
}

std::string plainText(const Human& value) { return isList(value) ? "[" + joinPlain(value, " ") + "]" : value.Text(); }

std::string wrapPermissions(const Human& list, size_t column) {
  std::string cell;
  size_t length = 0;
  for (const HumanField& element : list.Parts()) {
    const std::string& name = element.Value.Text();
    if (!cell.empty()) cell += ", ";
    if (length + name.size() > kPermissionsPerLine) {
      cell.append("\n").append(column, '\t');
      length = 0;
    }
    cell += name;
    length += name.size();
  }
  return cell;
}

}  // namespace

std::string KeyValueText(const Human& value) {
  if (isList(value)) return listText(value);
  return value.GetKind() == Human::Kind::kLabelled ? labelledText(value) : value.Text();
}

std::string TableText(std::span<const Human> records, bool shortOnly) {
  std::string table;
  const auto appendLine = [&](const Human& record, const auto& cellOf) {
    size_t column = 0;
    for (const HumanField& field : record.Parts()) {
      if (column > 0) table += '\t';
      // A field that is left out keeps its place, as an empty column.
      if (field.Short || !shortOnly) table += cellOf(field, column);
      ++column;
    }
    table += '\n';
  };
  appendLine(records.front(), [](const HumanField& field, size_t) { return text::ToUpper(field.Label); });
  for (const Human& record : records) {
    appendLine(record, [&](const HumanField& field, size_t column) {
      if (field.Value.GetKind() != Human::Kind::kPermissions) return plainText(field.Value);
      std::string cell = wrapPermissions(field.Value, column);
      if (&record != &records.back()) cell.append("\n").append(record.Parts().size(), '\t');
      return cell;
    });
  }
  return table;
}

std::string CSVText(std::span<const Human> records) {
  std::vector<std::string> cells;
  for (const HumanField& field : records.front().Parts()) cells.push_back(text::ToUpper(field.Label));
  std::string rows = output::CSVRow(cells);
  for (const Human& record : records) {
    cells.clear();
    for (const HumanField& field : record.Parts()) {
      cells.push_back(isList(field.Value) ? joinPlain(field.Value, ", ") : field.Value.Text());
    }
    rows += output::CSVRow(cells);
  }
  return rows;
}

}  // namespace qx::qxio
