/*
 * A reload asked for by SIGHUP.  The signal handler only sets a flag; the
 * facility takes the request at its next entry, where reloading is safe.
 */
#ifndef PLATFORM_RAS1_HANGUP_REQUEST_H
#define PLATFORM_RAS1_HANGUP_REQUEST_H

namespace ras1 {

// Installs the SIGHUP handler; 0, or -1 with errno set.
int installHangupHandler();

// True once for every SIGHUP received since the last call.
bool takeHangupRequest();

} // namespace ras1

#endif
