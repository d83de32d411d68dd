/*
 * A values table received from the host's rowset parser, owned for the
 * length of one call.
 *
 * The table is released once, with deleteValuesArray and rows x columns
 * cells, by release() where the routine has finished with it, or by the
 * destructor when the routine leaves early (an exception on the way).  Any
 * table the parser hands over is released, whatever status came with it:
 * the host also hands one over with its row-limit status.
 */
#ifndef WPT_CLI_WPTCLITABLE_H
#define WPT_CLI_WPTCLITABLE_H

namespace wpt {

class ParsedTable {
public:
  explicit ParsedTable(int columns) : m_columns(columns) {}
  ~ParsedTable() { release(); }
  ParsedTable(const ParsedTable &) = delete;
  ParsedTable &operator=(const ParsedTable &) = delete;

  // Parses the response's rowset with this table's column count and keeps
  // the cells; returns the parser's status (CLI_STATUS_OK, or
  // CLI_STATUS_ROW_LIMIT when the hub cut the rowset; anything else is a
  // failure, with no rows).  The request buffer is not touched.
  int parse(const char *soapResponse);

  // The rows the parser returned; 0 before parse, after release, or when the
  // parser handed over no cells.
  int rows() const { return m_cells != nullptr ? m_rows : 0; }
  // The text of a cell of a row the parser returned; a null cell reads as
  // the empty string.
  const char *cell(int row, int column) const;
  // The cell itself, null where the parser gave none.  Its text may be
  // changed in place (a parameter list split by the deployment message
  // routines); the cell stays the table's and goes with it.
  char *cellText(int row, int column) const;

  // Hands the cells back with deleteValuesArray; the table is empty after
  // it, and a second call does nothing.
  void release();

private:
  int m_columns;
  int m_rows = 0;
  char **m_cells = nullptr;
};

} // namespace wpt

#endif
