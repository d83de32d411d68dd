// Writing tables as text, CSV or JSON (see table_writer.h).
#include "table_writer.h"

#include <algorithm>
#include <cstring>

namespace moncli {
namespace {

// Characters a text cell shows: UTF-8 continuation bytes do not count.
std::size_t displayWidth(const char *text) {
  std::size_t width = 0;
  // The letter é is the bytes C3 A9: C3 counts, A9 has the top bits 10 and does not, so the width
  // is 1.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
    width += (*p & 0xC0) != 0x80;
  return width;
}

// What one scan of a cell finds: its length in bytes, its width in
// characters, and whether it prints as it is (no control character).
struct CellScan {
  std::size_t length;
  std::size_t width;
  bool plain;
};

// The width is counted by the same rule as in displayWidth. The two must agree, because the
// padding is the difference between them.
CellScan scanCell(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  std::size_t width = 0;
  bool plain = true;
  for (; *p; ++p) {
    width += (*p & 0xC0) != 0x80;
    // The loop does not stop at the first control character, since length and width are needed for
    // the whole cell.
    plain &= *p >= 0x20 && *p != 0x7f;
  }
  return {static_cast<std::size_t>(reinterpret_cast<const char *>(p) - text), width, plain};
}

// Writes the cell; returns its width.
std::size_t writeTextCell(OutputStream &out, const char *text) {
  const CellScan scan = scanCell(text);
  // The usual cell goes out in one write; only one with control characters is written byte by
  // byte.
  if (scan.plain) {
    out.write({text, scan.length});
    return scan.width;
  }
  // Each control byte is replaced by exactly one character, so the scanned width stays right, and
  // a line break inside a cell cannot split the table's line.
  for (std::size_t i = 0; i < scan.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == '\n' || c == '\r')
      out.put(' ');
    else if (c < 0x20 || c == 0x7f)
      out.put('?');
    else
      out.put(static_cast<char>(c));
  }
  return scan.width;
}

// Writes the blanks in pieces of at most the length of kBlanks; a count of 0 writes nothing.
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
    // The subtraction is unsigned: width 3 in a column of 5 gives 2 blanks, but a cell wider than
    // its column would wrap to a huge count. The widths passed in must therefore cover every cell
    // written. The last column gets no padding, which avoids trailing blanks.
    if (c + 1 < columns)
      writePadding(out, widths[c] - width);
  }
  out.put('\n');
}

// Goes over the table twice, first to measure and then to write, so cell must give the same text
// for the same row and column both times.
void writeText(OutputStream &out, const TableView &table) {
  const std::size_t columns = table.columns();
  std::vector<std::size_t> widths(columns, 0);
  if (table.showHeadings)
    for (std::size_t c = 0; c < columns; ++c)
      widths[c] = displayWidth(table.headings[c].c_str());
  // Measures all rows by number, while the output below follows order. Each entry of order must be
  // less than rows for its cells to have been measured.
  for (std::size_t r = 0; r < table.rows; ++r)
    for (std::size_t c = 0; c < columns; ++c)
      widths[c] = std::max(widths[c], displayWidth(table.cell(r, c)));

  if (table.showHeadings) {
    writeTextLine(out, columns, widths,
                  [&](std::size_t c) { return table.headings[c].c_str(); });
    // Kept in a vector because writeTextLine receives only pointers into these strings.
    std::vector<std::string> dashes(columns);
    for (std::size_t c = 0; c < columns; ++c)
      dashes[c].assign(widths[c], '-');
    writeTextLine(out, columns, widths, [&](std::size_t c) { return dashes[c].c_str(); });
  }
  for (std::size_t row : table.order)
    writeTextLine(out, columns, widths, [&](std::size_t c) { return table.cell(row, c); });
}

// Quotes a field only when it holds a comma, a quote or a line break. Quotes inside are doubled,
// so a"b is written as "a""b".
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
  // The pointers of a whole row are collected before any is written, so the text cell returns must
  // stay valid while the row's other cells are fetched. The vector is reused for each row.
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

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when it is not one.
std::size_t utf8SequenceLength(const unsigned char *p) {
  const unsigned char c = p[0];
  if (c < 0x80)
    return 1;
  std::size_t length;
  // The smallest value that needs this many bytes. It rejects overlong forms: C0 AF decodes to
  // 0x2F, which is below 0x80.
  unsigned int min;
  unsigned int value;
  if ((c & 0xE0) == 0xC0) {
    length = 2, min = 0x80, value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, min = 0x800, value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, value = c & 0x07;
  } else {
    // A continuation byte cannot start a sequence, nor can F8 and above.
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) // also stops at the terminating NUL
      return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Surrogates and values past the end of Unicode are rejected although their bytes are well
  // formed.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  return length;
}

// Alternates between runs of plain ASCII, written in one piece, and single characters that need an
// escape or a UTF-8 check. Each pass moves p forward, so the loop ends at the NUL.
void writeJsonString(OutputStream &out, const char *text) {
  out.put('"');
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    const unsigned char *run = p;
    while (*p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
      ++p;
    if (p > run)
      out.write({reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run)});
    if (*p == '\0')
      break;
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out.put('\\');
      out.put(static_cast<char>(c));
      ++p;
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      switch (c) {
      case '\n':
        out.write("\\n");
        break;
      case '\r':
        out.write("\\r");
        break;
      case '\t':
        out.write("\\t");
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.write({escape, sizeof escape});
      }
      }
      ++p;
    } else {
      const std::size_t length = utf8SequenceLength(p);
      if (length == 0) {
        out.write("\\ufffd");
        ++p;
      } else {
        out.write({reinterpret_cast<const char *>(p), length});
        p += length;
      }
    }
  }
  out.put('"');
}

// With headings each row is an object keyed by them, without them an array. Every value is written
// as a string, numbers too. A table without rows still gives a valid, empty array.
void writeJson(OutputStream &out, const TableView &table) {
  const std::size_t columns = table.columns();
  out.put('[');
  bool first = true;
  for (std::size_t row : table.order) {
    out.write(first ? "\n" : ",\n");
    first = false;
    out.put(table.showHeadings ? '{' : '[');
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0)
        out.put(',');
      if (table.showHeadings) {
        writeJsonString(out, table.headings[c].c_str());
        out.put(':');
      }
      writeJsonString(out, table.cell(row, c));
    }
    out.put(table.showHeadings ? '}' : ']');
  }
  out.write("\n]\n");
}

} // namespace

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
  }
}

// Only order changes; the rows keep their numbers. Cells are compared as bytes, so "10" comes
// before "9". Equal cells keep their earlier order, so sorting by a second column first and by the
// main one afterwards orders by both.
void sortRows(TableView &table, std::size_t column) {
  std::stable_sort(table.order.begin(), table.order.end(), [&](std::size_t a, std::size_t b) {
    return std::strcmp(table.cell(a, column), table.cell(b, column)) < 0;
  });
}

} // namespace moncli
