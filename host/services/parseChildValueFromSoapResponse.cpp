// The host service parseChildValueFromSoapResponse: the text of a child
// element in a hub answer (child_value_parser.cpp says how it is found).
#include "child_value_parser.h"
#include "cli_host.h"
#include "host_export.h"

extern "C" MONCLI_EXPORT int parseChildValueFromSoapResponse(const char *parent, const char *child,
                                                             const char *soapResponse,
                                                             char **value) {
  return moncli::findChildValue(parent, child, soapResponse, value);
}
