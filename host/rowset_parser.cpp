// The host service parseSoapResponseIntoArray (see rowset_parser.h).
#include "rowset_parser.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli_host.h"
#include "host_export.h"
#include "rowset_status.h"
#include "soap_answer.h"
#include "xml_document.h"

namespace moncli {
namespace {

// One per thread, so parsing in one thread does not overwrite the problem another is about to
// read. lastRowsetProblem returns a reference to it, whose text changes with the next call on the
// same thread.
thread_local std::string g_lastProblem;

// A malloc'd copy of text; null when out of memory.
char *copyCell(const char *text, std::size_t length) {
  // The extra byte holds the NUL, so an empty cell is still a real allocation and null can only
  // mean out of memory.
  char *cell = static_cast<char *>(std::malloc(length + 1));
  if (cell != nullptr) {
    std::memcpy(cell, text, length);
    cell[length] = '\0';
  }
  return cell;
}

char *cellOf(const pugi::xml_node &element) {
  // Hub cells carry their text in the element itself; only cells with
  // nested markup need the walk.
  if (!element.first_child()) {
    // An element with no text yields "" here, not null, so an empty cell becomes an empty string.
    const char *text = element.value();
    return copyCell(text, std::strlen(text));
  }
  const std::string text = textContent(element);
  return copyCell(text.data(), text.size());
}

// count is the number of cells already filled. The entries after it were never set, since the
// table comes from malloc, and must not be freed.
void freeCells(char **table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    std::free(table[i]);
  std::free(table);
}

// Fills table (rows x columns cells) from the Row elements of rowset; false
// when out of memory, with everything released.
bool fillTable(const pugi::xml_node &rowset, int columns, char **table) {
  // next runs through the table row by row, so cell c of row r lands at r * columns + c. This
  // holds because each Row takes exactly columns entries: surplus cells are ignored and missing
  // ones padded. With 3 columns, a first row of two cells fills entries 0 and 1, and entry 2
  // becomes "".
  std::size_t next = 0;
  for (pugi::xml_node row = rowset.first_child(); row; row = row.next_sibling()) {
    // Must select the same rows as the count in parseSoapResponseIntoArray, which sized the table.
    if (row.type() != pugi::node_element || !hasName(row, "Row"))
      continue;
    int column = 0;
    for (pugi::xml_node cell = row.first_child(); cell && column < columns;
         cell = cell.next_sibling()) {
      if (cell.type() != pugi::node_element)
        continue;
      table[next] = cellOf(cell);
      if (table[next] == nullptr) {
        // The failed cell is not counted in next, so only complete cells are freed.
        freeCells(table, next);
        return false;
      }
      ++next;
      ++column;
    }
    for (; column < columns; ++column) {
      table[next] = copyCell("", 0);
      if (table[next] == nullptr) {
        freeCells(table, next);
        return false;
      }
      ++next;
    }
  }
  return true;
}

int fail(int status, std::string problem) {
  g_lastProblem = std::move(problem);
  return status;
}

} // namespace

const std::string &lastRowsetProblem() { return g_lastProblem; }

} // namespace moncli

// Parses the answer, counts its rows, then copies the cells into one flat array. The caller owns
// the array and every cell, all from malloc. The row count and table must come in as 0 and null,
// and they stay so on a failure or when there are no rows.
extern "C" MONCLI_EXPORT int parseSoapResponseIntoArray(const char *soapResponse, int *rowCount,
                                                        int columnCount, char ***values) {
  using namespace moncli;
  if (soapResponse == nullptr || rowCount == nullptr || values == nullptr || columnCount < 1 ||
      *rowCount != 0 || *values != nullptr)
    return fail(kParseBadArguments, "bad arguments");

  // The document ends with this call, which is why the table holds copies of the cell texts.
  pugi::xml_document doc;
  const XmlParseOutcome parsed = parseXml(soapResponse, doc);
  if (parsed.status != XmlStatus::Ok)
    return fail(parseStatusOf(parsed.status),
                parsed.reason + " at byte " + std::to_string(parsed.offset));

  const SoapAnswer answer = findAnswer(doc);
  if (answer.fault)
    return fail(kParseFault, "fault: " + faultReason(answer.fault));
  if (!answer.rowset)
    return fail(kParseNoRowset, "no rowset in the answer");

  std::size_t rows = 0;
  for (pugi::xml_node row = answer.rowset.first_child(); row; row = row.next_sibling())
    if (row.type() == pugi::node_element && hasName(row, "Row"))
      ++rows;
  // A truncated rowset is still delivered: kParseRowLimit comes back together with the rows that
  // arrived. A missing attribute reads as "" and counts as complete.
  const int status = std::strcmp(answer.rowset.attribute("truncated").value(), "true") == 0
                         ? kParseRowLimit
                         : kParseOk;
  g_lastProblem.clear();
  if (rows == 0)
    return status;
  // Keeps rows times columns within int, and dividing avoids overflowing in the test itself. With
  // 4 columns at most 536870911 rows pass.
  if (rows > static_cast<std::size_t>(INT_MAX) / static_cast<std::size_t>(columnCount))
    return fail(kParseTooManyRows, std::to_string(rows) + " rows are more than a table holds");

  const std::size_t cells = rows * static_cast<std::size_t>(columnCount);
  char **table = static_cast<char **>(std::malloc(cells * sizeof(char *)));
  // fillTable releases what it filled when it runs out of memory.
  if (table == nullptr || !fillTable(answer.rowset, columnCount, table))
    return fail(kParseNoMemory, "out of memory");
  *values = table;
  *rowCount = static_cast<int>(rows);
  return status;
}
