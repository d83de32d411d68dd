/*
 * Statuses of the response parsers (parseSoapResponseIntoArray and
 * parseChildValueFromSoapResponse).  They only ever reach the plug-in that
 * asked and its trace records, so they are numbered apart from the command
 * statuses to keep a trace unambiguous.
 */
#ifndef MONCLI_ROWSET_STATUS_H
#define MONCLI_ROWSET_STATUS_H

#include "cli_host.h"

namespace moncli {

enum ParseStatus {
  kParseOk = CLI_STATUS_OK,
  kParseRowLimit = CLI_STATUS_ROW_LIMIT, // rows handed over; the hub cut the rowset
  kParseMalformed = 10,                  // not well formed XML
  kParseDoctypeRefused = 11,             // DOCTYPE, entity declaration or undeclared entity
  kParseFault = 12,                      // the answer is a SOAP fault
  kParseNoRowset = 13,                   // well formed, but no Rowset element
  kParseBadArguments = 14, // null pointers, a column count below 1, outputs not preset
  kParseTooManyRows = 15,  // rows, or rows x columns, beyond INT_MAX
  kParseNoMemory = 16,
};

} // namespace moncli

#endif
