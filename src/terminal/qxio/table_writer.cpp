/*
 * Pads tab-separated cells so that columns line up on a terminal. AlignColumns cuts the text into
 * lines with takeLine and gathers them in a block until a form feed or the end of the text;
 * appendBlock then measures and pads that block. Cells are views into the text, which must outlive
 * the block. TableWriter only collects bytes and hands them to AlignColumns on Flush.
 */
#include "terminal/qxio/table_writer.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::qxio {
namespace {

constexpr char kEscape = '\xff';

struct Cell {
  std::string_view Text;
  int Width = 0;
};
using Line = std::vector<Cell>;

int widthOf(std::string_view cell) {
  if (!text::Contains(cell, kEscape)) return text::DisplayWidth(cell);
  // The FF bytes stay in the cell's text but take no room on the terminal, so they are left out of
  // the width.
  return text::DisplayWidth(text::ReplaceAll(cell, {&kEscape, 1}, ""));
}

// Takes one line off the text, leaving its terminator.
Line takeLine(std::string_view& rest) {
  Line line;
  size_t start = 0;
  size_t at = 0;
  for (; at < rest.size() && rest[at] != '\n' && rest[at] != '\f'; ++at) {
    if (rest[at] == kEscape) {
      // A lone FF is only an invalid byte, and must not swallow the rest of the table.
      if (const size_t closer = rest.find(kEscape, at + 1); closer != rest.npos) at = closer;
    } else if (rest[at] == '\t' || rest[at] == '\v') {
      const std::string_view cell = rest.substr(start, at - start);
      line.push_back({cell, widthOf(cell)});
      start = at + 1;
    }
  }
  // The last cell keeps width 0, as it is never measured or padded. Every line has this cell, even
  // an empty one, so back() and size() - 1 are valid in appendBlock.
  line.push_back({rest.substr(start, at - start)});
  rest.remove_prefix(at);
  return line;
}

void appendBlock(std::string& aligned, std::span<const Line> lines, const TableLayout& layout) {
  // For each column that the current line has, the width over its run of lines.
  std::vector<int> widths;
  for (size_t row = 0; row < lines.size(); ++row) {
    const size_t columns = lines[row].size() - 1;
    // A column that this line lacks ends here. If a later line has it again, it is measured afresh
    // from that line.
    widths.resize(std::min(widths.size(), columns));
    for (size_t column = widths.size(); column < columns; ++column) {
      int width = layout.MinWidth;
      // The width covers the run of lines from this one that have the column. With the default
      // layout, cells "a" and "ccc" give max(1 + 4, 3 + 4) = 7, so they get six and four blanks.
      for (size_t next = row; next < lines.size() && lines[next].size() > column + 1; ++next) {
        width = std::max(width, lines[next][column].Width + layout.Padding);
      }
      widths.push_back(width);
    }
    if (row > 0) aligned += '\n';
    for (size_t column = 0; column < columns; ++column) {
      const Cell& cell = lines[row][column];
      aligned.append(cell.Text).append(widths[column] - cell.Width, layout.Pad);
    }
    aligned += lines[row].back().Text;
  }
}

}  // namespace

std::string AlignColumns(std::string_view text, TableLayout layout) {
  // A column is at least as wide as each of its cells only if Padding is not negative. Otherwise
  // the pad count in appendBlock could fall below zero and turn into a huge size.
  if (layout.MinWidth < 0 || layout.Padding < 0) Panic("negative minwidth, tabwidth, or padding");
  std::string aligned;
  std::vector<Line> block;
  for (;; text.remove_prefix(1)) {
    block.push_back(takeLine(text));
    // The loop step drops the line feed. A text that ends in one gives a last, empty line, which
    // is how the final line feed gets into the output.
    if (text.starts_with('\n')) continue;
    appendBlock(aligned, block, layout);
    if (text.empty()) return aligned;
    aligned += '\n';  // a form feed, which ends every column
    block.clear();
  }
}

Status TableWriter::Write(std::string_view bytes) {
  text_ += bytes;
  return {};
}

// The text is emptied before the write, so a failed Flush does not keep it for the next one, and
// later text starts with new columns.
Status TableWriter::Flush() { return output_.Write(AlignColumns(std::exchange(text_, {}), layout_)); }

}  // namespace qx::qxio
