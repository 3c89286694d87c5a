#pragma once

#include <span>
#include <string>

#include "terminal/output/human.h"

// The texts that the printers make of human forms. Columns are separated by tabs, and still to be aligned.
namespace qx::qxio {

std::string KeyValueText(const output::Human& value);

// A header and a line for each record, of which there is at least one.
std::string TableText(std::span<const output::Human> records, bool shortOnly);
std::string CSVText(std::span<const output::Human> records);

}  // namespace qx::qxio
