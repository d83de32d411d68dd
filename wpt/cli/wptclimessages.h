/*
 * The message references that the plug-ins leave in the request buffer for
 * the host to show when a command ends (their form: cli_host.h), named once.
 *
 * A fixed reference is written with setRequest; one with an insert is built
 * with messageReference and left whole or not at all (wptclirefusal.h).
 *
 * Ids 001-059 are this utility's and listnodes', 099 the general failure;
 * every other command has a block of ten of its own (CONTRIBUTING.md,
 * "Adding a command plug-in").
 */
#ifndef WPT_CLI_WPTCLIMESSAGES_H
#define WPT_CLI_WPTCLIMESSAGES_H

#include "wptclireqbuf.h"

namespace wpt {

// The user holds no session that the hub accepts.
inline constexpr char kNotAuthorisedReference[] = "001E@S";
// listnodes found no node: informational, left for the host to show after a
// run that succeeded.
inline constexpr char kNoNodesReference[] = "002I@S@1@HP";
// The hub does not know the record's managed system; insert: its name.
inline constexpr char kManagedSystemNotFoundMessage[] = "005E";
// No agent of the record's product on the record's host; insert: the
// product code.
inline constexpr char kNoAgentMessage[] = "013E";
// Any other step that cannot go on: a failed exchange, a response that
// cannot be read, a missing record, a text that does not fit the buffer.
inline constexpr char kStepFailedReference[] = "099E@S";

// message "@S": a message without inserts.  Returns the reference, built
// apart from the buffer; nothing is written until the caller commits it.
inline RequestText messageReference(const char *message) {
  RequestText reference;
  reference.add(message).add("@S");
  return reference;
}

// message "@S@2@" insert "@HP": a message with one insert (the closing "HP"
// is counted as the second).
inline RequestText messageReference(const char *message, const char *insert) {
  RequestText reference;
  reference.add(message).add("@S@2@").add(insert).add("@HP");
  return reference;
}

// messageReference(message, insert), or messageReference(message) when the
// insert would not fit the request buffer: an insert of the user's (an
// argument) is left out rather than cut.
inline RequestText messageReferenceIfItFits(const char *message, const char *insert) {
  const RequestText withInsert = messageReference(message, insert);
  return withInsert.overflowed() ? messageReference(message) : withInsert;
}

} // namespace wpt

#endif
