// The host service parseSoapResponseIntoArray: the rowset of a hub answer as
// a values table (rowset_parser.h says what the table holds).
#include "cli_host.h"
#include "host_export.h"
#include "rowset_parser.h"

extern "C" MONCLI_EXPORT int parseSoapResponseIntoArray(const char *soapResponse, int *rowCount,
                                                        int columnCount, char ***values) {
  return moncli::parseRowsetIntoTable(soapResponse, rowCount, columnCount, values);
}
