#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/output/printable.h"
#include "terminal/qxio/io.h"

namespace qx::qxio {

inline constexpr std::string_view kFormatHuman = "human-readable";
inline constexpr std::string_view kFormatJSON = "json";
inline constexpr std::string_view kFormatCSV = "csv";
inline constexpr std::string_view kFormatDotenv = "dotenv";

// Escaped, a character can neither steer the terminal nor get lost on its way back in.
inline constexpr json::Format kJSONFormat = {.EscapeUnprintable = true};

// Which fields a table shows. The other formats ignore it.
enum class Columns { kAll, kShort };

// Prints a command's result in the form that the global flags ask for. Copy it to change a setting for one command.
struct Printer {
  SafeWriter Writer;
  std::string Format;    // anything but the last three above is human-readable
  std::string Encoding;  // of JSON and dotenv output; empty for UTF-8
  bool UseISOTimestamps = false;
  bool NoColor = true;

  // One record as key/value lines, a JSON value, a CSV row or a dotenv line. It also takes a text or a vector.
  Status Print(output::Printable value) const;

  // Records as a table, a JSON array, CSV rows or dotenv lines. Without records only JSON prints anything.
  Status PrintList(const std::vector<output::Printable>& records, Columns columns = Columns::kAll) const;

  template <class Record>
  Status PrintList(const std::vector<Record>& records, Columns columns = Columns::kAll) const {
    return PrintList(std::vector<output::Printable>(records.begin(), records.end()), columns);
  }
};

}  // namespace qx::qxio
