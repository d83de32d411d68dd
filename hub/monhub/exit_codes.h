/*
 * monhub's exit statuses (docs/hub.md lists them for users).
 */
#ifndef MONHUB_EXIT_CODES_H
#define MONHUB_EXIT_CODES_H

namespace monhub {

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,   // the store or the system failed; the message says how
  kExitUsage = 2,    // bad command line, or a configuration monhub refuses
  kExitRejected = 3, // the input was refused: bad records, bad name or password
};

// An import stopped by SIGINT or SIGTERM, which leaves the store as it was,
// ends with 128 + the signal's number (130, 143), as a shell reports a
// program that the signal ended.
inline int stoppedExitStatus(int signal) { return 128 + signal; }

} // namespace monhub

#endif
