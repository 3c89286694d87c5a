#pragma once

#include <string>
#include <string_view>

#include "base/io/stream.h"

namespace qx::qxio {

struct TableLayout {
  int MinWidth = 0;
  int Padding = 4;
  char Pad = ' ';
};

// Lines up tab-ended cells by their width on a terminal. A column spans the consecutive lines that have a cell in it,
// so a line without tabs separates two blocks. The last cell of a line is never padded. Between two FF bytes, tabs and
// line feeds are plain text.
std::string AlignColumns(std::string_view text, TableLayout layout = {});

// Collects text for AlignColumns. Nothing is written before Flush.
class TableWriter final : public io::Writer {
 public:
  explicit TableWriter(io::Writer& output, TableLayout layout = {}) : output_(output), layout_(layout) {}

  Status Write(std::string_view bytes) override;
  Status Flush();

 private:
  io::Writer& output_;
  TableLayout layout_;
  std::string text_;
};

}  // namespace qx::qxio
