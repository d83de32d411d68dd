/*
 * Writing a table of text cells as an aligned text table, as CSV
 * (RFC 4180: fields quoted when they hold a comma, quote, CR or LF; quotes
 * doubled; lines end in CRLF), as JSON (an array of objects keyed by the
 * headings, or of arrays without headings; strings escaped, invalid UTF-8
 * replaced by U+FFFD; "[]" without rows), as JSON lines (one such object or
 * array a line, nothing without rows) or as YAML (a sequence of mappings,
 * every scalar double-quoted with the JSON escapes, which YAML reads the
 * same; "[]" without rows).
 *
 * Text tables: each column as wide as its widest cell or heading (counted in
 * terminal columns: a wide East Asian character takes two, a combining mark
 * none, see display_width.h), two blanks between columns, a line of dashes under the
 * headings.  Tabs and line breaks in a cell print as blanks, and anything
 * else that steers a terminal (terminal_text.h) as '?', so that a row stays
 * one line and cell text cannot steer the terminal.  JSON escapes those
 * characters as \uXXXX; CSV keeps them as they are.
 *
 * Everything is written through the stream's buffer; no row is flushed on
 * its own.
 */
#ifndef MONCLI_TABLE_WRITER_H
#define MONCLI_TABLE_WRITER_H

#include <cstddef>
#include <string>
#include <vector>

#include "output_options.h"
#include "output_stream.h"

namespace moncli {

struct TableView {
  std::vector<std::string> headings;  // one per column
  const char *const *cells = nullptr; // rows x columns, row-major; null cells print empty
  std::size_t rows = 0;
  std::vector<std::size_t> order; // the rows in print order
  bool showHeadings = true;

  std::size_t columns() const { return headings.size(); }
  const char *cell(std::size_t row, std::size_t column) const {
    const char *text = cells[row * headings.size() + column];
    return text ? text : "";
  }
};

void writeTable(OutputStream &out, const TableView &table, OutputFormat format);

// A JSON string of text: the characters that steer a terminal escaped as
// \uXXXX (so that JSON viewed on a terminal is as safe as a table, and
// still decodes to the exact text), bytes that are no UTF-8 as U+FFFD.
void writeJsonString(OutputStream &out, const char *text);

// Sorts table.order by the cells of column (byte order, stable).
void sortRows(TableView &table, std::size_t column);

} // namespace moncli

#endif
