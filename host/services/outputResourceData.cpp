/*
 * The host service outputResourceData: a table under the headings that the
 * resource files hold for its keys.
 *
 * outputResourceData(keys, columnCount, keyRows, headerFlag, resourceFile,
 *                    values, valueFlag, rowCount)
 *   keys       one row of columnCount keys (keyRows rows given; the first
 *              row names the headings, keyRows must be at least 1)
 *   headerFlag nonzero: the caller wants no heading line (as --no-headers)
 *   valueFlag  nonzero: the cells are data and printed as they are;
 *              0: each cell is itself a key of the resource file and prints
 *              as its text (a cell that is no key prints as it is)
 *   The table goes out in the format of --output, with the rows that every
 *   --where matches, sorted by --sort-by.
 *   Results: 0 printed; 1 bad arguments; 2 the resource file is unknown or
 *   refused; 3 a key has no text; 4 --sort-by or --where names no heading
 *   (for --where the run ends as a usage error); 5 the output could not be
 *   written.
 */
#include <climits>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "cli_host.h"
#include "command_tables.h"
#include "host_export.h"
#include "message_catalog.h"
#include "output_options.h"
#include "output_stream.h"
#include "problem_report.h"
#include "resource_output_results.h"
#include "row_filter.h"
#include "table_writer.h"

namespace moncli {
namespace {

// Cells that are keys of the resource file, replaced by their texts; the
// texts live in the catalogue, which outlives the call.
std::vector<const char *> cellsAsTexts(const Catalogue &catalogue, char **cells,
                                       std::size_t count) {
  std::vector<const char *> texts(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char *cell = cells[i] ? cells[i] : "";
    const std::string *text = catalogue.find(cell);
    texts[i] = text ? text->c_str() : cell;
  }
  return texts;
}

// Keeps the rows of table.order that every filter matches; false, with
// the problem reported, when a filter names no heading of the table.
bool keepMatchingRows(TableView &table, const std::vector<RowFilter> &filters) {
  std::string problem;
  if (!checkWhereHeadings(table.headings, outputOptions(), problem)) {
    reportProblem(problem);
    noteHeadingOptionRefused();
    return false;
  }
  std::vector<std::size_t> columns;
  for (const RowFilter &filter : filters)
    columns.push_back(findHeading(table.headings, filter.heading));
  std::vector<std::size_t> kept;
  for (std::size_t row : table.order) {
    bool matches = true;
    for (std::size_t f = 0; f < filters.size() && matches; ++f)
      matches = matchesPattern(table.cell(row, columns[f]), filters[f].pattern);
    if (matches)
      kept.push_back(row);
  }
  table.order.swap(kept);
  return true;
}

} // namespace
} // namespace moncli

extern "C" MONCLI_EXPORT int outputResourceData(char ***keys, int columnCount, int keyRows,
                                                char headerFlag, const char *resourceFile,
                                                char ***values, int valueFlag, int rowCount) {
  using namespace moncli;
  if (keys == nullptr || *keys == nullptr || columnCount < 1 || keyRows < 1 ||
      resourceFile == nullptr || rowCount < 0 ||
      (rowCount > 0 && (values == nullptr || *values == nullptr)))
    return kOutputBadArguments;
  const Catalogue *catalogue = catalogues().get(resourceFile);
  if (catalogue == nullptr)
    return kOutputUnknownFile;

  TableView table;
  for (int c = 0; c < columnCount; ++c) {
    const char *key = (*keys)[c];
    const std::string *text = key ? catalogue->find(key) : nullptr;
    if (text == nullptr) {
      reportProblem(std::string("resource file ") + resourceFile + " has no text for key " +
                    printable(key ? key : "(null)"));
      return kOutputUnknownKey;
    }
    table.headings.push_back(*text);
  }
  const OutputOptions &options = outputOptions();
  table.showHeadings = options.headings && headerFlag == 0;
  table.rows = static_cast<std::size_t>(rowCount);
  const std::size_t cellCount = table.rows * static_cast<std::size_t>(columnCount);
  std::vector<const char *> texts;
  if (rowCount > 0) {
    if (valueFlag != 0) {
      table.cells = *values;
    } else {
      texts = cellsAsTexts(*catalogue, *values, cellCount);
      table.cells = texts.data();
    }
  }
  table.order.resize(table.rows);
  for (std::size_t r = 0; r < table.rows; ++r)
    table.order[r] = r;

  if (!options.where.empty() && !keepMatchingRows(table, options.where))
    return kOutputUnknownSortHeading;
  if (!options.sortBy.empty()) {
    const std::size_t column = findHeading(table.headings, options.sortBy);
    if (column == table.columns()) {
      reportProblem(unknownHeadingProblem("--sort-by", options.sortBy, table.headings));
      return kOutputUnknownSortHeading;
    }
    sortRows(table, column);
  }

  OutputStream &out = standardOutput();
  writeTable(out, table, options.format);
  noteTablePrinted();
  return out.good() ? kOutputOk : kOutputWriteFailed;
}
