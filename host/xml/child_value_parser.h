/*
 * The value of a child element in a hub answer (child_value_parser.cpp says
 * how it is found), for the host service parseChildValueFromSoapResponse.
 */
#ifndef MONCLI_CHILD_VALUE_PARSER_H
#define MONCLI_CHILD_VALUE_PARSER_H

namespace moncli {

// parseChildValueFromSoapResponse: 0 with *value set or left null, else a
// status of rowset_status.h.
int findChildValue(const char *parent, const char *child, const char *soapResponse, char **value);

} // namespace moncli

#endif
