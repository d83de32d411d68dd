// Queries narrowed to the nodes of the operating-system agents.
#include "wptcliquery.h"

#include <string.h>

#include "wptcliutil.h"

namespace wpt {
namespace {
// The product codes of the Windows, UNIX and Linux operating-system agents.
const char kOsAgentProducts[] = "HW,RJ,PV";
} // namespace

bool placeOsAgentQuery(const RequestText &query, char **pSelectRequest) {
  if (query.commit(pSelectRequest)) {
    appendProductTypesQuery(kOsAgentProducts, pSelectRequest);
    if (strnlen(*pSelectRequest, WPT_REQUEST_BUFFER_CAPACITY) > query.length())
      return true;
  }
  setRequest(pSelectRequest, "099E@S");
  return false;
}

} // namespace wpt
