// The rowset of a hub answer as a values table (see rowset_parser.h).
//
// One pass of the strict scanner (xml_scanner.h) over the caller's text:
// the table is filled as the rows go by, and the text is never copied nor
// turned into a tree.  The pointer array grows geometrically and is cut to
// size at the end.  The empty cells of short rows are only made once the
// row count is known, so that a huge column count is refused before
// anything is made for it.
#include "rowset_parser.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "rowset_status.h"
#include "soap_answer.h"
#include "xml_scanner.h"

namespace moncli {
namespace {

thread_local std::string g_lastProblem;

// A malloc'd copy of text; null when out of memory.
char *copyCell(std::string_view text) {
  char *cell = static_cast<char *>(std::malloc(text.size() + 1));
  if (cell != nullptr) {
    if (!text.empty())
      std::memcpy(cell, text.data(), text.size());
    cell[text.size()] = '\0';
  }
  return cell;
}

// "SOAP-ENV:Fault" -> "Fault".
std::string_view localName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Finds the first Fault or Rowset element in document order and, for a
// rowset, builds the table of its rows as they are read.
class RowsetReader : public XmlScanHandler {
public:
  explicit RowsetReader(int columns) : m_columns(static_cast<std::size_t>(columns)) {}
  ~RowsetReader() override { releaseTable(); }
  RowsetReader(const RowsetReader &) = delete;
  RowsetReader &operator=(const RowsetReader &) = delete;

  bool startElement(std::string_view name, std::size_t depth, const XmlAttributes &attributes,
                    bool &collect) override {
    switch (m_state) {
    case State::Searching:
      if (localName(name) == "Fault") {
        m_state = State::InFault;
        m_found = Found::Fault;
        m_depth = depth;
      } else if (localName(name) == "Rowset") {
        m_state = State::InRowset;
        m_found = Found::Rowset;
        m_depth = depth;
        for (const XmlAttribute &attribute : attributes)
          if (attribute.name == "truncated")
            m_truncated = attributeValue(attribute.rawValue) == "true";
      }
      return true;
    case State::InFault:
      if (depth == m_depth + 1 && !m_reasonFound && localName(name) == "faultstring") {
        m_reasonFound = true;
        collect = true;
      }
      return true;
    case State::InRowset:
      if (depth == m_depth + 1 && localName(name) == "Row")
        return startRow();
      if (depth == m_depth + 2 && m_inRow && !m_tooManyRows && m_column < m_columns) {
        m_cellOpen = true;
        m_cellText = {};
        m_cell.clear();
        collect = true;
      }
      return true;
    case State::Done:
      return true;
    }
    return true;
  }

  bool endElement(std::size_t depth) override {
    if (m_state == State::InFault && depth == m_depth) {
      m_state = State::Done;
    } else if (m_state == State::InRowset) {
      if (depth == m_depth) {
        m_state = State::Done;
      } else if (depth == m_depth + 1 && m_inRow) {
        m_inRow = false;
        if (!m_tooManyRows && m_column < m_columns)
          m_shortRows.push_back({m_rows - 1, m_column});
      } else if (depth == m_depth + 2 && m_cellOpen) {
        m_cellOpen = false;
        ++m_column;
        return addCell(m_cellText.empty() ? std::string_view(m_cell) : m_cellText);
      }
    }
    return true;
  }

  bool text(std::string_view piece, bool inText) override {
    if (!m_cellOpen) {
      m_faultReason.append(piece);
    } else if (inText && m_cellText.empty() && m_cell.empty()) {
      m_cellText = piece; // a cell of one run of plain text, the usual kind
    } else {
      if (!m_cellText.empty()) {
        m_cell.assign(m_cellText);
        m_cellText = {};
      }
      m_cell.append(piece);
    }
    return true;
  }

  bool foundFault() const { return m_found == Found::Fault; }
  bool foundRowset() const { return m_found == Found::Rowset; }
  bool truncated() const { return m_truncated; }
  bool tooManyRows() const { return m_tooManyRows; }
  std::size_t rows() const { return m_rows; }
  std::string faultReason() const { return m_reasonFound ? m_faultReason : "unknown reason"; }

  // The whole table (rows x columns cells, the missing ones empty), handed
  // over; null when out of memory, with everything released.  Only for a
  // rowset with rows and not too many of them.
  char **takeTable() {
    if (!completeTable()) {
      releaseTable();
      return nullptr;
    }
    char **table = m_table;
    m_table = nullptr;
    m_count = m_capacity = 0;
    return table;
  }

private:
  enum class State { Searching, InFault, InRowset, Done };
  enum class Found { Nothing, Fault, Rowset };

  bool startRow() {
    ++m_rows;
    m_inRow = true;
    m_column = 0;
    if (!m_tooManyRows && m_rows > static_cast<std::size_t>(INT_MAX) / m_columns) {
      // Counted on to the end for the message; nothing more is kept.
      m_tooManyRows = true;
      releaseTable();
    }
    return true;
  }

  bool addCell(std::string_view text) {
    if (m_count == m_capacity && !resize(m_capacity < 1024 ? 1024 : m_capacity * 2))
      return false;
    char *cell = copyCell(text);
    if (cell == nullptr)
      return false;
    m_table[m_count++] = cell;
    return true;
  }

  bool resize(std::size_t capacity) {
    void *resized = std::realloc(m_table, capacity * sizeof(char *));
    if (resized == nullptr)
      return false;
    m_table = static_cast<char **>(resized);
    m_capacity = capacity;
    return true;
  }

  // Spreads the kept cells to their places in the rows x columns table,
  // from the last row back, and puts an empty cell in each missing place.
  bool completeTable() {
    const std::size_t total = m_rows * m_columns;
    const std::size_t missing = total - m_count;
    if (missing == 0) {
      if (m_count < m_capacity)
        resize(m_count); // when cutting fails, the larger block serves as well
      return true;
    }
    char **empties = static_cast<char **>(std::malloc(missing * sizeof(char *)));
    if (empties == nullptr)
      return false;
    for (std::size_t i = 0; i < missing; ++i) {
      empties[i] = copyCell({});
      if (empties[i] == nullptr) {
        for (std::size_t j = 0; j < i; ++j)
          std::free(empties[j]);
        std::free(empties);
        return false;
      }
    }
    if (!resize(total)) {
      for (std::size_t j = 0; j < missing; ++j)
        std::free(empties[j]);
      std::free(empties);
      return false;
    }
    std::size_t kept = m_count;
    std::size_t empty = missing;
    auto shortRow = m_shortRows.rbegin();
    for (std::size_t row = m_rows; row-- > 0;) {
      std::size_t cells = m_columns;
      if (shortRow != m_shortRows.rend() && shortRow->row == row)
        cells = (shortRow++)->cells;
      kept -= cells;
      char **place = m_table + row * m_columns;
      std::memmove(place, m_table + kept, cells * sizeof(char *));
      for (std::size_t column = cells; column < m_columns; ++column)
        place[column] = empties[--empty];
    }
    std::free(empties);
    m_count = total;
    return true;
  }

  void releaseTable() {
    for (std::size_t i = 0; i < m_count; ++i)
      std::free(m_table[i]);
    std::free(m_table);
    m_table = nullptr;
    m_count = m_capacity = 0;
  }

  const std::size_t m_columns;
  State m_state = State::Searching;
  Found m_found = Found::Nothing;
  std::size_t m_depth = 0; // of the Fault or Rowset element
  // The fault
  bool m_reasonFound = false;
  std::string m_faultReason;
  // The rowset
  bool m_truncated = false;
  bool m_inRow = false;
  bool m_cellOpen = false;
  bool m_tooManyRows = false;
  std::size_t m_rows = 0;   // Row elements so far
  std::size_t m_column = 0; // cells of the current row so far, up to m_columns
  // Text of the open cell: a view into the answer while it is one piece of
  // it (pieces are never empty), else m_cell.
  std::string_view m_cellText;
  std::string m_cell;
  // The cells of each row, one row after another; a short row keeps only
  // the cells it has (m_shortRows) until completeTable().
  char **m_table = nullptr;
  std::size_t m_count = 0;    // cells kept
  std::size_t m_capacity = 0; // cells the table has room for
  struct ShortRow {
    std::size_t row;
    std::size_t cells;
  };
  std::vector<ShortRow> m_shortRows; // in row order
};

int fail(int status, std::string problem) {
  g_lastProblem = std::move(problem);
  return status;
}

} // namespace

const std::string &lastRowsetProblem() { return g_lastProblem; }

int parseRowsetIntoTable(const char *soapResponse, int *rowCount, int columnCount, char ***values) {
  if (soapResponse == nullptr || rowCount == nullptr || values == nullptr || columnCount < 1 ||
      *rowCount != 0 || *values != nullptr)
    return fail(kParseBadArguments, "bad arguments");

  RowsetReader reader(columnCount);
  const XmlParseOutcome scanned = scanXml(soapResponse, std::strlen(soapResponse), reader);
  if (scanned.status == XmlStatus::NoMemory)
    return fail(kParseNoMemory, "out of memory");
  if (scanned.status != XmlStatus::Ok)
    return fail(parseStatusOf(scanned.status),
                scanned.reason + " at byte " + std::to_string(scanned.offset));
  if (reader.foundFault())
    return fail(kParseFault, "fault: " + reader.faultReason());
  if (!reader.foundRowset())
    return fail(kParseNoRowset, "no rowset in the answer");
  if (reader.tooManyRows())
    return fail(kParseTooManyRows,
                std::to_string(reader.rows()) + " rows are more than a table holds");

  const int status = reader.truncated() ? kParseRowLimit : kParseOk;
  if (reader.rows() == 0) {
    g_lastProblem.clear();
    return status;
  }
  char **table = reader.takeTable();
  if (table == nullptr)
    return fail(kParseNoMemory, "out of memory");
  *values = table;
  *rowCount = static_cast<int>(reader.rows());
  g_lastProblem.clear();
  return status;
}

} // namespace moncli
