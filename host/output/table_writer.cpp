// Writing tables as text, CSV or JSON (see table_writer.h).
#include "table_writer.h"

#include <algorithm>
#include <cstring>

#include "display_width.h"
#include "terminal_text.h"
#include "xml_characters.h"

namespace moncli {
namespace {

// What one scan of a cell finds: its length in bytes, its width in
// terminal columns (display_width.h; a character shown as '?' takes one),
// and whether it prints as it is (nothing that steers the terminal, see
// terminal_text.h).
struct CellScan {
  std::size_t length;
  std::size_t width;
  bool plain;
};

CellScan scanCell(const char *text) {
  const std::size_t length = std::strlen(text);
  std::size_t width = 0;
  bool plain = true;
  for (std::size_t i = 0; i < length;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) { // most cells hold nothing else
      ++i;
      ++width;
      continue;
    }
    const TerminalUnit unit = firstTerminalUnit({text + i, length - i});
    plain &= unit.shown;
    width += unit.shown ? displayColumns(unit.character) : 1;
    i += unit.length;
  }
  return {length, width, plain};
}

// Columns a text cell takes, counted as writeTextCell writes it.
std::size_t displayWidth(const char *text) { return scanCell(text).width; }

// Writes the cell; returns its width.  Tabs and line breaks print as
// blanks, anything else that steers the terminal as '?', one for each
// character (or byte that is no UTF-8), so that the width stays as counted.
std::size_t writeTextCell(OutputStream &out, const char *text) {
  const CellScan scan = scanCell(text);
  if (scan.plain) {
    out.write({text, scan.length});
    return scan.width;
  }
  for (std::size_t i = 0; i < scan.length;) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r') {
      out.put(' ');
      ++i;
      continue;
    }
    const TerminalUnit unit = firstTerminalUnit({text + i, scan.length - i});
    if (unit.shown)
      out.write({text + i, unit.length});
    else
      out.put('?');
    i += unit.length;
  }
  return scan.width;
}

void writePadding(OutputStream &out, std::size_t count) {
  static const char kBlanks[] = "                                                                ";
  while (count > 0) {
    const std::size_t n = std::min(count, sizeof kBlanks - 1);
    out.write({kBlanks, n});
    count -= n;
  }
}

// Writes one line of cells, each padded to its column's width but the last.
template <typename CellOf>
void writeTextLine(OutputStream &out, std::size_t columns, const std::vector<std::size_t> &widths,
                   CellOf cellOf) {
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0)
      out.write("  ");
    const std::size_t width = writeTextCell(out, cellOf(c));
    if (c + 1 < columns)
      writePadding(out, widths[c] - width);
  }
  out.put('\n');
}

void writeText(OutputStream &out, const TableView &table) {
  const std::size_t columns = table.columns();
  std::vector<std::size_t> widths(columns, 0);
  if (table.showHeadings)
    for (std::size_t c = 0; c < columns; ++c)
      widths[c] = displayWidth(table.headings[c].c_str());
  for (std::size_t r = 0; r < table.rows; ++r)
    for (std::size_t c = 0; c < columns; ++c)
      widths[c] = std::max(widths[c], displayWidth(table.cell(r, c)));

  if (table.showHeadings) {
    writeTextLine(out, columns, widths, [&](std::size_t c) { return table.headings[c].c_str(); });
    std::vector<std::string> dashes(columns);
    for (std::size_t c = 0; c < columns; ++c)
      dashes[c].assign(widths[c], '-');
    writeTextLine(out, columns, widths, [&](std::size_t c) { return dashes[c].c_str(); });
  }
  for (std::size_t row : table.order)
    writeTextLine(out, columns, widths, [&](std::size_t c) { return table.cell(row, c); });
}

void writeCsvField(OutputStream &out, const char *text) {
  const std::size_t length = std::strlen(text);
  if (std::strpbrk(text, ",\"\r\n") == nullptr) {
    out.write({text, length});
    return;
  }
  out.put('"');
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '"')
      out.put('"');
    out.put(text[i]);
  }
  out.put('"');
}

void writeCsvLine(OutputStream &out, const std::vector<const char *> &line) {
  for (std::size_t c = 0; c < line.size(); ++c) {
    if (c > 0)
      out.put(',');
    writeCsvField(out, line[c]);
  }
  out.write("\r\n");
}

void writeCsv(OutputStream &out, const TableView &table) {
  const std::size_t columns = table.columns();
  std::vector<const char *> line(columns);
  if (table.showHeadings) {
    for (std::size_t c = 0; c < columns; ++c)
      line[c] = table.headings[c].c_str();
    writeCsvLine(out, line);
  }
  for (std::size_t row : table.order) {
    for (std::size_t c = 0; c < columns; ++c)
      line[c] = table.cell(row, c);
    writeCsvLine(out, line);
  }
}

// Characters that a YAML double-quoted scalar cannot hold as they are: the
// line and paragraph separators (YAML 1.1 folds them as line breaks), the
// byte order mark and the two non-characters outside YAML's printable set.
constexpr bool yamlNeedsEscape(char32_t c) {
  return c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

enum class Quoting { Json, Yaml };

// A JSON string of text: the characters that steer a terminal escaped as
// \uXXXX (so that JSON viewed on a terminal is as safe as a table, and
// still decodes to the exact text), bytes that are no UTF-8 as U+FFFD.
// YAML takes the same string as a double-quoted scalar, with the few more
// escapes above.
void writeQuotedString(OutputStream &out, const char *text, Quoting quoting) {
  static const char kHex[] = "0123456789abcdef";
  out.put('"');
  const char *p = text;
  const char *const end = text + std::strlen(text);
  while (p < end) {
    const char *run = p;
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 &&
           static_cast<unsigned char>(*p) < 0x7f && *p != '"' && *p != '\\')
      ++p;
    if (p > run)
      out.write({run, static_cast<std::size_t>(p - run)});
    if (p == end)
      break;
    const char c = *p;
    if (c == '"' || c == '\\') {
      out.put('\\');
      out.put(c);
      ++p;
      continue;
    }
    if (c == '\n' || c == '\r' || c == '\t') {
      out.write(c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t");
      ++p;
      continue;
    }
    char32_t character = 0;
    const std::size_t length = readUtf8({p, static_cast<std::size_t>(end - p)}, character);
    if (length == 0) {
      out.write("\\ufffd");
      ++p;
    } else if (steersTerminal(character) ||
               (quoting == Quoting::Yaml && yamlNeedsEscape(character))) {
      // all of them below U+10000
      const char escape[] = {'\\',
                             'u',
                             kHex[(character >> 12) & 0xF],
                             kHex[(character >> 8) & 0xF],
                             kHex[(character >> 4) & 0xF],
                             kHex[character & 0xF]};
      out.write({escape, sizeof escape});
      p += length;
    } else {
      out.write({p, length});
      p += length;
    }
  }
  out.put('"');
}

// One row as a JSON object keyed by the headings, or as an array without
// them.
void writeJsonRow(OutputStream &out, const TableView &table, std::size_t row,
                  Quoting quoting = Quoting::Json) {
  out.put(table.showHeadings ? '{' : '[');
  for (std::size_t c = 0; c < table.columns(); ++c) {
    if (c > 0)
      out.put(',');
    if (table.showHeadings) {
      writeQuotedString(out, table.headings[c].c_str(), quoting);
      out.put(':');
    }
    writeQuotedString(out, table.cell(row, c), quoting);
  }
  out.put(table.showHeadings ? '}' : ']');
}

void writeJson(OutputStream &out, const TableView &table) {
  if (table.order.empty()) {
    out.write("[]\n");
    return;
  }
  out.put('[');
  bool first = true;
  for (std::size_t row : table.order) {
    out.write(first ? "\n" : ",\n");
    first = false;
    writeJsonRow(out, table, row);
  }
  out.write("\n]\n");
}

void writeJsonLines(OutputStream &out, const TableView &table) {
  for (std::size_t row : table.order) {
    writeJsonRow(out, table, row);
    out.put('\n');
  }
}

// A block sequence of mappings (or of flow sequences without headings),
// every key and value a double-quoted scalar: "N" stays a string where a
// plain N would read as false to a YAML 1.1 reader.
void writeYaml(OutputStream &out, const TableView &table) {
  if (table.order.empty()) {
    out.write("[]\n");
    return;
  }
  for (std::size_t row : table.order) {
    if (!table.showHeadings) {
      out.write("- ");
      writeJsonRow(out, table, row, Quoting::Yaml);
      out.put('\n');
      continue;
    }
    for (std::size_t c = 0; c < table.columns(); ++c) {
      out.write(c == 0 ? "- " : "  ");
      writeQuotedString(out, table.headings[c].c_str(), Quoting::Yaml);
      out.write(": ");
      writeQuotedString(out, table.cell(row, c), Quoting::Yaml);
      out.put('\n');
    }
  }
}

} // namespace

void writeJsonString(OutputStream &out, const char *text) {
  writeQuotedString(out, text, Quoting::Json);
}

void writeTable(OutputStream &out, const TableView &table, OutputFormat format) {
  switch (format) {
  case OutputFormat::Table:
    writeText(out, table);
    break;
  case OutputFormat::Csv:
    writeCsv(out, table);
    break;
  case OutputFormat::Json:
    writeJson(out, table);
    break;
  case OutputFormat::JsonLines:
    writeJsonLines(out, table);
    break;
  case OutputFormat::Yaml:
    writeYaml(out, table);
    break;
  }
}

void sortRows(TableView &table, std::size_t column) {
  std::stable_sort(table.order.begin(), table.order.end(), [&](std::size_t a, std::size_t b) {
    return std::strcmp(table.cell(a, column), table.cell(b, column)) < 0;
  });
}

} // namespace moncli
