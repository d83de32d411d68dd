// A values table received from the host's rowset parser.
#include "wptclitable.h"

#include "cli_host.h"
#include "wptcliutil.h"

namespace wpt {

// Keeps the parser's cells as one flat array, row after row, which parse fills, the cell readers
// index and release hands back.
int ParsedTable::parse(const char *soapResponse) {
  return parseSoapResponseIntoArray(soapResponse, &m_rows, m_columns, &m_cells);
}

const char *ParsedTable::cell(int row, int column) const {
  const char *text = cellText(row, column);
  return text != nullptr ? text : "";
}

// The indexes are not checked; with 3 columns, row 2, column 1 is element 7.
char *ParsedTable::cellText(int row, int column) const { return m_cells[row * m_columns + column]; }

void ParsedTable::release() {
  if (m_rows > 0 && m_cells != nullptr)
    deleteValuesArray(m_cells, m_rows * m_columns);
  m_rows = 0;
  m_cells = nullptr;
}

} // namespace wpt
