// Product type filter: narrows a statement to a list of product codes.
#include <stdlib.h>
#include <string.h>

#include "wptclireqbuf.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_filter.cpp", "1.0");

/*
 * Appends " AND (PRODUCT = 'A' OR PRODUCT = 'B' ...)" for the comma-separated
 * codes of productTypes to the statement in the request buffer.  Empty items
 * do not count; an empty list appends nothing.  The filter is appended whole
 * or not at all: when it would not fit the buffer (or the list cannot be
 * copied) nothing is appended and an error record says so.
 */
extern "C" void appendProductTypesQuery(const char *productTypes, char **pSelectRequest) {
  WPT_TRACE_ENTRY("appendProductTypesQuery");
  char *list = strdup(productTypes);
  if (list == nullptr) {
    WPT_TRACE_ERROR("no memory for a copy of the product list [%s]", productTypes);
    WPT_TRACE_EXIT();
    return;
  }
  char *state = nullptr;
  const char *item = strtok_r(list, ",", &state);
  const char *next = item ? strtok_r(nullptr, ",", &state) : nullptr;
  if (item != nullptr) {
    wpt::RequestText filter;
    filter.add(" AND (PRODUCT = '").addQuoted(item).add("'");
    while (next != nullptr) {
      filter.add(" OR PRODUCT = '").addQuoted(next).add("'");
      next = strtok_r(nullptr, ",", &state);
    }
    filter.add(")");
    if (!filter.appendTo(pSelectRequest))
      WPT_TRACE_ERROR("product filter for [%s] does not fit the request buffer", productTypes);
  }
  free(list);
  WPT_TRACE_EXIT();
}
