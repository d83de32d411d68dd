/*
 * How a step of the utility module ends the command when it cannot go on:
 * the general failure reference in the request buffer instead of a request,
 * and 'Y' in processed.  The caller writes its own error record and returns
 * CLI_STATUS_FAILED where it returns a status.
 */
#ifndef WPT_CLI_WPTCLIREFUSAL_H
#define WPT_CLI_WPTCLIREFUSAL_H

#include "wptclimessages.h"
#include "wptclireqbuf.h"

namespace wpt {

// Leaves the general failure reference ("099E@S") in the buffer, in place
// of whatever it held, and sets processed to 'Y'.  processed is null for the
// routines that are not handed the flag.
inline void refuseStep(char **pSelectRequest, char *processed) {
  setRequest(pSelectRequest, kStepFailedReference);
  if (processed != nullptr)
    *processed = 'Y';
}

// Leaves a message reference in the buffer, in place of whatever it held,
// and returns true; or the general failure reference when it would not fit,
// and false.  processed is the caller's to set.
inline bool leaveReference(const RequestText &reference, char **pSelectRequest) {
  if (reference.commit(pSelectRequest))
    return true;
  setRequest(pSelectRequest, kStepFailedReference);
  return false;
}

} // namespace wpt

#endif
