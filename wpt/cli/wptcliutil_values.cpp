// Values tables: their release, and the test whether a response holds rows.
#include <stdlib.h>

#include "cli_host.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_values.cpp", "1.0");

/*
 * Releases a values table of count cells and every non-null cell in it.
 * A null table releases nothing; a count of 0 or less releases only the
 * array.  Always 0.
 */
extern "C" int deleteValuesArray(char **table, int count) {
  WPT_TRACE_ENTRY("deleteValuesArray");
  WPT_TRACE_DETAIL("arraySize [%d] elements", count);
  if (table != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (table[i] != nullptr) {
        free(table[i]);
        table[i] = nullptr;
      }
    }
    WPT_TRACE_DETAIL("freed [%d] elements", count);
    free(table);
    WPT_TRACE_DETAIL("array ptr freed");
  }
  WPT_TRACE_EXIT_VALUE(0);
  return 0;
}

/*
 * 1 when the response holds at least one row (a rowset that the hub cut at
 * its row limit too), else 0 (also when the parser rejects it).  Only counts
 * rows: the response is parsed with one column.
 */
extern "C" int doesEntityExist(const char *soapResponse) {
  WPT_TRACE_ENTRY("doesEntityExist");
  WPT_TRACE_DETAIL("RESPONSE = [%s]", soapResponse);
  int exists = 0;
  int rowCount = 0;
  char **table = nullptr;
  const int status = parseSoapResponseIntoArray(soapResponse, &rowCount, 1, &table);
  // The host hands the rows of a cut rowset over as well; they are ours.
  if (status == CLI_STATUS_OK || status == CLI_STATUS_ROW_LIMIT) {
    if (rowCount > 0) {
      exists = 1;
      deleteValuesArray(table, rowCount);
    }
  } else {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed!");
  }
  WPT_TRACE_DETAIL("freeing memory allocated for value array");
  WPT_TRACE_EXIT_VALUE(exists);
  return exists;
}
