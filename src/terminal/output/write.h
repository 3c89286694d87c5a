#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/io/stream.h"
#include "base/result/result.h"

namespace qx::output {

// Writes UTF-8 text in the named encoding; an empty name leaves it as it is. Given a qxio::SafeWriter, it filters
// before it converts, since the filter would destroy the converted bytes.
Status Write(io::Writer& writer, std::string_view encoding, std::string_view text);

// The same, ending with a line feed unless the text is empty or has one.
Status Writeln(io::Writer& writer, std::string_view encoding, std::string_view text);

// One line of comma-separated values, with its line feed.
std::string CSVRow(const std::vector<std::string>& cells);

// Puts blanks before every line, an empty last one included.
std::string IndentN(std::string_view text, size_t count);

}  // namespace qx::output
