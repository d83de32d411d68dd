/*
 * The rowset of a hub answer as a values table: the work of the host
 * service parseSoapResponseIntoArray (cli_host.h), whose arguments and
 * results it takes.
 *
 * What a table holds:
 *  - the Row elements of the first Rowset element, in document order; each
 *    child element of a Row is one cell, in order, its value the element's
 *    text (entities decoded, the text of nested elements included);
 *  - every cell is a malloc'd string, never null: an empty or NULL cell is
 *    the empty string;
 *  - a row with more cells than the caller's column count: the extra cells
 *    are ignored (callers that only count rows parse with one column);
 *  - a row with fewer cells: the missing cells are empty strings;
 *  - other elements inside a Rowset are ignored.
 * Element names are matched without their namespace prefix.
 */
#ifndef MONCLI_ROWSET_PARSER_H
#define MONCLI_ROWSET_PARSER_H

#include <string>

namespace moncli {

// parseSoapResponseIntoArray: a status of rowset_status.h.
int parseRowsetIntoTable(const char *soapResponse, int *rowCount, int columnCount, char ***values);

// The reason of the last failed parse on this thread, for the host's own
// messages ("" after a success).
const std::string &lastRowsetProblem();

} // namespace moncli

#endif
