/*
 * Checks on the texts exchanged with the hub.
 *
 * A statement is placed into the query envelope as it stands, so it must be
 * XML character data: text and references, no markup.  The host checks the
 * whole envelope before it goes out and sends nothing otherwise; a statement
 * that smuggled in markup could otherwise change what the hub executes.
 */
#ifndef MONCLI_QUERY_ENVELOPE_H
#define MONCLI_QUERY_ENVELOPE_H

#include <string>
#include <string_view>

namespace moncli {

// True when envelope is well formed and its Statement element holds text
// only; problem says why not.
bool checkQueryEnvelope(std::string_view envelope, std::string &problem);

// True when text begins (after an XML declaration, comments and blanks) with
// an element named Envelope in some namespace prefix; a cheap test that an
// answer is SOAP at all before it is handed on.
bool looksLikeSoapEnvelope(std::string_view text);

} // namespace moncli

#endif
