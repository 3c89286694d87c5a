/*
 * Turns records into text by Printer's Format and writes it to the unfiltered stream under Writer.
 * Print and PrintList pick the format, and anything that is not JSON, dotenv or CSV becomes
 * aligned text. CSV and aligned text go through humanForms and then Writer.Filter. JSON and dotenv
 * bypass the filter and are written in the chosen Encoding; JSON relies on kJSONFormat to escape
 * what is unprintable.
 */
#include "terminal/qxio/printer.h"

#include <span>

#include "terminal/output/write.h"
#include "terminal/qxio/human_text.h"
#include "terminal/qxio/json_layout.h"
#include "terminal/qxio/table_writer.h"
#include "terminal/validator/validator.h"

namespace qx::qxio {
namespace {

using Records = std::span<const output::Printable>;

Status printJSON(const Printer& printer, json::Writer& json) {
  return output::Writeln(printer.Writer.UnsafeRaw(), printer.Encoding, LayOutJSON(json.Take(), !printer.NoColor));
}

Status printDotenv(const Printer& printer, Records records) {
  std::string lines;
  // The lines are collected first and written after the loop, so one record without an entry or
  // with a bad key fails the command before anything is printed.
  for (const output::Printable& record : records) {
    const std::optional<output::DotenvPair> entry = record.DotenvEntry();
    if (!entry) return Fail("the dotenv format is only available for Developer Environment secrets");
    if (!validator::EnvironmentSecretNameValidator(entry->Key).ok()) {
      return Fail("{} is not a valid dotenv key: keys must match ^[A-Za-z_][A-Za-z0-9_]*$", Quote(entry->Key));
    }
    lines.append(entry->Key).append("=").append(entry->Value).append("\n");
  }
  return output::Writeln(printer.Writer.UnsafeRaw(), printer.Encoding, lines);
}

std::vector<output::Human> humanForms(const Printer& printer, Records records) {
  const output::TimeFormatter formatTime = output::StandardTimeFormatter(printer.UseISOTimestamps);
  std::vector<output::Human> forms;
  forms.reserve(records.size());
  // The forms keep the order of the records, and one formatter serves them all, so timestamps look
  // alike throughout the output.
  for (const output::Printable& record : records) forms.push_back(record.HumanReadable(formatTime));
  return forms;
}

Status printCSV(const Printer& printer, Records records) {
  return printer.Writer.UnsafeRaw().Write(printer.Writer.Filter(CSVText(humanForms(printer, records))));
}

// Filters first, so that only what is shown is measured.
Status printAligned(const Printer& printer, std::string_view text) {
  return printer.Writer.UnsafeRaw().Write(AlignColumns(printer.Writer.Filter(text)));
}

}  // namespace

Status Printer::Print(output::Printable value) const {
  // A span over the parameter lets one record share the helpers for lists. It is valid only while
  // this call runs.
  const Records one(&value, 1);
  if (Format == kFormatJSON) {
    json::Writer json(kJSONFormat);
    value.WriteJSON(json);
    return printJSON(*this, json);
  }
  if (Format == kFormatDotenv) return printDotenv(*this, one);
  if (Format == kFormatCSV) {
    // Text and other values that are not records have no row to print, so they are refused here,
    // before humanForms is asked for one.
    if (!value.IsRecord()) return Fail("{} cannot be printed as csv", value.TypeName());
    return printCSV(*this, one);
  }
  return printAligned(*this, KeyValueText(humanForms(*this, one).front()) + "\n");
}

Status Printer::PrintList(const std::vector<output::Printable>& records, Columns columns) const {
  if (Format == kFormatJSON) {
    json::Writer json(kJSONFormat);
    // Each record writes itself as one element between BeginArray and EndArray, so an empty list
    // still prints [].
    json.BeginArray();
    for (const output::Printable& record : records) record.WriteJSON(json);
    json.EndArray();
    return printJSON(*this, json);
  }
  // This must come after the JSON branch, which has to print an array even without records, and
  // before the others, which then print nothing.
  if (records.empty()) return {};
  if (Format == kFormatDotenv) return printDotenv(*this, records);
  if (Format == kFormatCSV) return printCSV(*this, records);
  return printAligned(*this, TableText(humanForms(*this, records), columns == Columns::kShort));
}

}  // namespace qx::qxio
