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
 *   The table goes out in the format of --output, sorted by --sort-by.
 *   Results: 0 printed; 1 bad arguments; 2 the resource file is unknown or
 *   refused; 3 a key has no text; 4 --sort-by names no heading; 5 the output
 *   could not be written.
 */
#include <climits>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "cli_host.h"
#include "host_export.h"
#include "message_catalog.h"
#include "output_options.h"
#include "output_stream.h"
#include "problem_report.h"
#include "resource_output_results.h"
#include "table_writer.h"

namespace moncli {
namespace {

bool sameHeading(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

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

  if (!options.sortBy.empty()) {
    std::size_t column = 0;
    while (column < table.columns() && !sameHeading(table.headings[column], options.sortBy))
      ++column;
    if (column == table.columns()) {
      std::string known;
      for (const std::string &heading : table.headings)
        known += (known.empty() ? "" : ", ") + heading;
      reportProblem("--sort-by " + printable(options.sortBy) + ": no column has that heading (" +
                    known + ")");
      return kOutputUnknownSortHeading;
    }
    sortRows(table, column);
  }

  OutputStream &out = standardOutput();
  writeTable(out, table, options.format);
  return out.good() ? kOutputOk : kOutputWriteFailed;
}
